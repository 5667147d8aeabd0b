#pragma once
// A loaded module owned by the test: freed through freeModule.
#include "music/xm_module.h"

#include <memory>

namespace tarvo::music::test {

struct ModuleDeleter {
    void operator()(XmModule* m) const { freeModule(m); }
};
using ModulePtr = std::unique_ptr<XmModule, ModuleDeleter>;

} // namespace tarvo::music::test
