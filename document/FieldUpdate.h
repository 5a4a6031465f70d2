#pragma once
// The pause the page-count refresh of a big document waits for: by default no
// key press or click in a document window for PageRefreshIdleSeconds; tests
// install their own answer (and put the previous one back).
#include <functional>

namespace qv {

using TPageRefreshIdleQuery = std::function<bool()>;
// Installs the query; returns the one it replaces (empty: the default).
TPageRefreshIdleQuery SetPageRefreshIdleQuery(TPageRefreshIdleQuery Query);

} // namespace qv
