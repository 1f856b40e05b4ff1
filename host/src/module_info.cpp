// What the module says of itself, for a program's --version.
#include <cstring>

#include "module.h"
#include "qpwhost/host.h"

namespace qpwhost {

ModuleInfo DescribeModule(const std::string& explicitPath, Error& err) {
  err = Error{};
  ModuleInfo info;
  const detail::Module* mod = detail::LoadModule(explicitPath, err);
  if (mod == nullptr) return info;
  info.path = mod->path;
  auto get = mod->Get<VwGetInfoFn>(VW_RTN_GETINFO);
  // Room past the sizes the header gives, and a terminating zero whatever
  // the module writes.
  char date[32] = {}, time[32] = {};
  if (get(date, VW_INFO_BUILDDATE) != 0) info.buildDate.assign(date, strnlen(date, 12));
  if (get(time, VW_INFO_BUILDTIME) != 0) info.buildTime.assign(time, strnlen(time, 9));
  return info;
}

}  // namespace qpwhost
