/*
 * Defines the soxr functions under their own global names and passes the calls on through one
 * shared LazyLibrary, so callers use the ordinary soxr API. Where a function can report an error,
 * a substitute result is given for the case that the library is missing.
 */
#include "Audio/SoxrLibrary.h"

#include "Audio/AudioLog.h"
#include "Foundation/LazyLibrary.h"

#include <soxr.h>

namespace vell::soxr {

namespace {

// constinit guarantees constant initialization, so this object needs no start-up code and does not
// depend on the order of other static objects.
constinit LazyLibrary library { "libsoxr.so.0", &loggers::audio };

constexpr soxr_error_t kMissing = "libsoxr could not be loaded";

soxr_t missing(soxr_error_t* error)
{
    // The error pointer is optional; a caller that passed none still sees the null resampler.
    if (error)
        *error = kMissing;
    return nullptr;
}

} // namespace

bool libraryLoaded()
{
    return library.attempted();
}

} // namespace vell::soxr

// The fallback names a parameter of the forwarder: `error` in missing(error) is the pointer the
// caller of soxr_create passed.
VELL_LAZY_FORWARD_OR(vell::soxr::library, vell::soxr::missing(error), soxr_t, soxr_create,
    (double input_rate, double output_rate, unsigned num_channels, soxr_error_t* error, soxr_io_spec_t const* io_spec,
        soxr_quality_spec_t const* quality_spec, soxr_runtime_spec_t const* runtime_spec),
    (input_rate, output_rate, num_channels, error, io_spec, quality_spec, runtime_spec))
VELL_LAZY_FORWARD_OR(vell::soxr::library, vell::soxr::kMissing, soxr_error_t, soxr_process,
    (soxr_t resampler, soxr_in_t in, size_t ilen, size_t* idone, soxr_out_t out, size_t olen, size_t* odone),
    (resampler, in, ilen, idone, out, olen, odone))
VELL_LAZY_FORWARD_OR(
    vell::soxr::library, vell::soxr::kMissing, soxr_error_t, soxr_clear, (soxr_t resampler), (resampler))
VELL_LAZY_FORWARD(vell::soxr::library, void, soxr_delete, (soxr_t resampler), (resampler))
VELL_LAZY_FORWARD(
    vell::soxr::library, soxr_io_spec_t, soxr_io_spec, (soxr_datatype_t itype, soxr_datatype_t otype), (itype, otype))
VELL_LAZY_FORWARD(vell::soxr::library, soxr_quality_spec_t, soxr_quality_spec,
    (unsigned long recipe, unsigned long flags), (recipe, flags))
VELL_LAZY_FORWARD(vell::soxr::library, soxr_runtime_spec_t, soxr_runtime_spec, (unsigned num_threads), (num_threads))
