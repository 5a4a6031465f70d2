#pragma once
// The menu resources, edited as text under resources/menus/ and packed into
// "_MENU" byte streams at build time (tools/GenMenuResources.cpp).
#include "commands/CommandTables.h"

#include <string>
#include <vector>

namespace qv {

// The stream of the named menu; an empty block when there is none.
TResourceBlock MenuResourceBlock(const std::string& Name);
// The names of all built-in menus, in name order.
std::vector<std::string> MenuResourceNames();

} // namespace qv
