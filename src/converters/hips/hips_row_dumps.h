#pragma once
// Trace dumps of the compatible HIPS rows as they arrive for an apply, one line per row at
// level 700 under the tag "hips_cnv\t", so that the rows can be compared with the product's
// own traces and the match results that follow. The dumps only read the rows.
//
//   resources:  [<i>]\t<File>U[<parent>]+L"<name>"    recursive L"<path>"
//               [<i>]\t<RegKey>[<parent>]-L"<name>"    L"<key path>" => L"<key value>"
//   privileges: [<i>]\t[<parent>]L"<name>" : (<type>)
//   groups:     [<g>, -1]\t<Group> L"<name>" (<r>r|<p>p|<n>n|<a>a) <count> child apps, parent = [<parent>, -1]
//               [<g>, <a>]\t<App> L"<name>" (...), <hash hex>, L"<native path>", L"<info>"
#include "meta/any_ptr.h"
#include "schema/gen/schema/hips.h"
#include "zul/host_interfaces.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// A row that holds no Hips::ResourceBase fails with zul::CheckFailedException, whether or not
// the tracer takes the level.
void DumpResourceRows(zul::IServiceLocator* serviceLocator, const zul::types::vector_t<zul::any_struct_t>& rows);
void DumpPrivilegeRows(zul::IServiceLocator* serviceLocator, const zul::types::vector_t<Hips::Privilege>& rows);
void DumpApplicationGroupRows(zul::IServiceLocator* serviceLocator,
                              const zul::types::vector_t<Hips::ApplicationGroup>& rows);

}  // namespace pex_settings_compatibility::hips
