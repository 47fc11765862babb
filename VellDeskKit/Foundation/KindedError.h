#pragma once

#include "Foundation/Error.h"

#include <concepts>
#include <cstddef>
#include <functional>

namespace vell {

// The shape every error with cases shares: its case, and `code()` the case's
// index. The case enumeration is declared before the class, which names it
// `Kind`:
//     enum class CompressionErrorKind { emptySource, bufferAllocationFailed };
//     class CompressionError final : public KindedError<CompressionErrorKind> { ... };
template <class KindT> class KindedError : public Error {
public:
    using Kind = KindT;

    // Public so that an error that is only its case can take it over
    // (`using KindedError::KindedError;`); the class itself is abstract.
    explicit KindedError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    int code() const override { return static_cast<int>(m_kind); }

private:
    Kind m_kind;
};

// An error that is nothing but its case (it says so with
// `static constexpr bool isKindOnly = true;`): equal when the cases are, and
// hashed by its code.
template <class E>
concept KindOnlyError = std::derived_from<E, Error> && requires
{
    typename E::Kind;
    requires E::isKindOnly;
};

template <KindOnlyError E> bool operator==(const E& a, const E& b)
{
    return a.kind() == b.kind();
}

} // namespace vell

template <vell::KindOnlyError E> struct std::hash<E> {
    std::size_t operator()(const E& error) const noexcept { return std::hash<int>()(error.code()); }
};
