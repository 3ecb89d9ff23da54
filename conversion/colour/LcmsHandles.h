/*
 * Releases an lcms2 handle when its owner leaves scope; null handles are skipped, and copying is
 * deleted because two copies would both release the same handle.
 */
#pragma once

#include <lcms2.h>

namespace kestrova {

// What lcms2 made, released with the scope.
template <typename Handle, void (*Release)(Handle)>
struct LcmsHandle {
    explicit LcmsHandle(Handle handle) : handle(handle) {}
    ~LcmsHandle() {
        if (handle != nullptr) Release(handle);
    }
    LcmsHandle(const LcmsHandle&) = delete;
    LcmsHandle& operator=(const LcmsHandle&) = delete;
    Handle handle;
};

// Drops the result of cmsCloseProfile, since Release must return void.
inline void CloseProfile(cmsHPROFILE profile) { cmsCloseProfile(profile); }
inline void DeleteTransform(cmsHTRANSFORM transform) { cmsDeleteTransform(transform); }

using Profile = LcmsHandle<cmsHPROFILE, CloseProfile>;
using Transform = LcmsHandle<cmsHTRANSFORM, DeleteTransform>;

}  // namespace kestrova
