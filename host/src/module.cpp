// Module loading.  The search order is the one a viewer engine uses: what
// the caller names, the environment, beside the executable, beside the
// shared host library, the installed library folder, then the dynamic
// loader's own path.  Each loaded module
// is checked before use: the entry table must be complete at interface
// level 19 and the fixed sizes it reports must match this host's records.
//
// Built with QPWHOST_LINKED_MODULE (where there is no dynamic loading, as in
// the WebAssembly build), the module's core is linked in: the entry table
// comes from its VwGetRtns, checked the same way, and nothing is searched.
#include "module.h"

#ifndef QPWHOST_LINKED_MODULE
#include <dlfcn.h>
#endif
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#ifndef QPWHOST_INSTALL_LIBDIR
#define QPWHOST_INSTALL_LIBDIR "/usr/local/lib"
#endif

namespace qpwhost {

namespace {

constexpr const char* kModuleFile = "libqpwfilter.so";

// Whether a dynamic loader's message tells of memory running short (an
// address-space limit makes mapping a library's segments fail).
[[maybe_unused]] bool LoaderLackedMemory(const std::string& message) {
  for (const char* words : {"failed to map segment", "cannot map zero-fill", "allocate memory", "out of memory"})
    if (message.find(words) != std::string::npos) return true;
  return false;
}

[[maybe_unused]] bool IsFile(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableDir() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// The folder of the shared library this code is in, when it is one (not
// the executable): an installed libqpwhost.so finds the module installed
// beside it wherever its tree lies.  Asked of the loader, since a run path
// of the library's own would not serve a dlopen that a sanitizer's runtime
// makes on its behalf.
[[maybe_unused]] std::string LibraryDir(const std::string& exeDir) {
#ifdef QPWHOST_LINKED_MODULE
  (void)exeDir;
  return {};
#else
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ExecutableDir), &info) == 0 || info.dli_fname == nullptr) return {};
  char real[PATH_MAX];
  if (info.dli_fname[0] != '/' || ::realpath(info.dli_fname, real) == nullptr) return {};
  std::string p(real);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos || p.substr(0, slash) == exeDir) return {};
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0 && std::string(exe, static_cast<size_t>(n)) == p) return {};  // linked into the program
  return p.substr(0, slash);
#endif
}

std::string EnvModule() {
  const char* env = std::getenv("QPWFILTER_MODULE");
  return env != nullptr ? env : "";
}

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& explicitPath) {
  if (!explicitPath.empty()) return {explicitPath};
  if (const std::string env = EnvModule(); !env.empty()) return {env};
  std::vector<std::string> out;
  if (const std::string dir = ExecutableDir(); !dir.empty()) {
    out.push_back(dir + "/" + kModuleFile);
    out.push_back(dir + "/../lib/" + kModuleFile);
  }
  if (const std::string dir = LibraryDir(ExecutableDir()); !dir.empty()) out.push_back(dir + "/" + kModuleFile);
  out.push_back(std::string(QPWHOST_INSTALL_LIBDIR) + "/" + kModuleFile);
  out.push_back(kModuleFile);  // the loader's own search (LD_LIBRARY_PATH, ld.so.cache)
  return out;
}

namespace detail {

namespace {

std::mutex gModulesLock;
#ifndef QPWHOST_LINKED_MODULE
std::map<std::string, std::unique_ptr<Module>>& Modules() {
  static std::map<std::string, std::unique_ptr<Module>> modules;
  return modules;
}
#endif

// The checks a host makes before trusting a module, from its VwGetRtns on.
bool CheckModule(Module& m, VwGetRtnsFn getRtns, std::string& why) {
  if (getRtns == nullptr) {
    why = "has no VwGetRtns entry point";
    return false;
  }
  getRtns(m.rtns, VW_RTN_COUNT);
  for (int i = 0; i < VW_RTN_COUNT; ++i) {
    if (m.rtns[i] == nullptr) {
      why = "entry table slot " + std::to_string(i) + " is empty";
      return false;
    }
  }
  auto info = m.Get<VwGetInfoFn>(VW_RTN_GETINFO);
  struct Expect {
    uint16_t id, value;
  };
  for (const Expect e : {Expect{VW_INFO_SAVESIZE, VW_SAVEDATA_SIZE}, Expect{VW_INFO_RTNOFFSET, VW_SORTN_OFFSET},
                         Expect{VW_INFO_SECTIONSIZE, VW_SECTIONDATA_SIZE}}) {
    uint16_t answer[2] = {0, 0};
    if (info(answer, e.id) == 0 || answer[0] != e.value) {
      why = "reports information " + std::to_string(e.id) + " as " + std::to_string(answer[0]) + ", not " +
            std::to_string(e.value);
      return false;
    }
  }
  uint16_t types[8] = {};
  uint16_t count[2] = {};
  if (info(count, VW_INFO_FILETYPECOUNT) == 0 || count[0] == 0 || count[0] > 8 || info(types, VW_INFO_FILETYPES) == 0) {
    why = "does not list its file types";
    return false;
  }
  bool qpw = false, qpw6 = false;
  for (int i = 0; i < count[0]; ++i) {
    qpw = qpw || types[i] == VW_FILETYPE_QPW;
    qpw6 = qpw6 || types[i] == VW_FILETYPE_QPW6;
  }
  if (!qpw || !qpw6) {
    why = "does not read file types 1420 and 1429";
    return false;
  }
  return true;
}

}  // namespace

#ifdef QPWHOST_LINKED_MODULE

const Module* LoadModuleFile(const std::string&, std::string& why) {
  static const Module* linked = nullptr;
  static std::string failure;
  std::lock_guard<std::mutex> lock(gModulesLock);
  if (linked == nullptr && failure.empty()) {
    static Module m;
    m.path = "(linked)";
    if (CheckModule(m, &VwGetRtns, failure)) linked = &m;
  }
  why = failure;
  return linked;
}

const Module* LoadModule(const std::string&, Error& err) {
  std::string why;
  if (const Module* m = LoadModuleFile({}, why)) return m;
  err.status = Status::ModuleLoad;
  err.message = std::string("the linked filter module: ") + StatusReason(Status::ModuleLoad) + ": " + why;
  return nullptr;
}

#else

const Module* LoadModuleFile(const std::string& path, std::string& why) {
  std::lock_guard<std::mutex> lock(gModulesLock);
  auto& modules = Modules();
  if (auto it = modules.find(path); it != modules.end()) return it->second.get();
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* e = dlerror();
    why = e != nullptr ? e : "dlopen failed";
    return nullptr;
  }
  auto m = std::make_unique<Module>();
  m->handle = handle;
  m->path = path;
  if (!CheckModule(*m, reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns")), why)) {
    dlclose(handle);
    return nullptr;
  }
  // Modules stay loaded: documents and their routine addresses may outlive any one caller.
  return modules.emplace(path, std::move(m)).first->second.get();
}

const Module* LoadModule(const std::string& explicitPath, Error& err) {
  const std::vector<std::string> candidates = ModuleCandidates(explicitPath);
  const bool bound = candidates.size() == 1 && candidates[0] != kModuleFile;
  std::string last;
  bool noMemory = false;
  for (const std::string& c : candidates) {
    // Paths with a slash are only worth a dlopen when the file is there;
    // the bare name goes through the loader's search.
    if (!bound && c.find('/') != std::string::npos && !IsFile(c)) continue;
    std::string why;
    if (const Module* m = LoadModuleFile(c, why)) return m;
    last = why;  // dlerror's text names the file
    noMemory = noMemory || LoaderLackedMemory(why);
  }
  if (noMemory) {
    err.status = Status::OutOfMemory;
    err.message = candidates[0] + ": " + StatusReason(Status::OutOfMemory) + " to load the filter module: " + last;
    return nullptr;
  }
  err.status = Status::ModuleLoad;
  if (bound)
    err.message = candidates[0] + ": " + StatusReason(Status::ModuleLoad) + ": " + last;
  else
    err.message = std::string(kModuleFile) + ": " + StatusReason(Status::ModuleLoad) + " (not found beside the program, in " +
                  QPWHOST_INSTALL_LIBDIR + ", nor on the loader's path; set QPWFILTER_MODULE or --module)";
  return nullptr;
}

#endif  // QPWHOST_LINKED_MODULE

}  // namespace detail
}  // namespace qpwhost
