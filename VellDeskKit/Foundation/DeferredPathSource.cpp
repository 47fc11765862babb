/*
 * Holds back a source until open builds it, once, from the factory and hands it the stored
 * handler. Until then a second start replaces that handler and cancel drops it; afterwards both go
 * to the source.
 */
#include "Foundation/DeferredPathSource.h"

namespace vell {

DeferredPathSource::DeferredPathSource(Factory factory)
    : m_factory(std::move(factory))
{
}

DeferredPathSource::~DeferredPathSource()
{
    if (m_source)
        m_source->cancel();
}

void DeferredPathSource::open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (m_factory)
        m_source = m_factory();
    // Releases whatever the factory captured.
    m_factory = nullptr;
    if (m_source && m_pending)
        m_source->start(std::move(m_pending));
    m_pending = nullptr;
}

void DeferredPathSource::start(Handler handler)
{
    if (!m_opened) {
        m_pending = std::move(handler);
        return;
    }
    if (m_source)
        m_source->start(std::move(handler));
}

void DeferredPathSource::cancel()
{
    m_pending = nullptr;
    if (m_source)
        m_source->cancel();
}

} // namespace vell
