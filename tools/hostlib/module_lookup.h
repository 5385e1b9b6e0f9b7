// Finding a driver module by name: the build tree beside the program, the
// install location, or a directory named in the environment.
#ifndef KOV_HOSTLIB_MODULE_LOOKUP_H
#define KOV_HOSTLIB_MODULE_LOOKUP_H

#include <string>
#include <vector>

namespace hostlib {

// The file a module name stands for: "ft990" and "kov_ft99" -> "kov_ft99.so",
// "ft736r" and "kov_ft73" -> "kov_ft73.so"; any other name gets ".so" unless
// it has it.
std::string ModuleFileName(const std::string &name);

// Where names are looked for, in order: $KOV_MODULE_DIR (when set), the
// build tree's <program dir>/../lib, the relocatable install location
// <program dir>/../<libdir>/kov and the absolute install location. Equal
// places appear once.
std::vector<std::string> ModuleSearchDirs();

// A value with a '/' is a path and is returned as it is. A name is looked
// for in each of dirs; the first readable file wins. On failure returns ""
// and sets *error to a sentence that lists every place tried.
std::string FindModuleIn(const std::string &nameOrPath, const std::vector<std::string> &dirs,
                         std::string *error);

// FindModuleIn over ModuleSearchDirs().
std::string FindModule(const std::string &nameOrPath, std::string *error);

} // namespace hostlib

#endif
