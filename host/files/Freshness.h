#pragma once

namespace korvan::host {

// How far the directory indexes on the way to a name are trusted. A host call that fails
// with ENOENT or ENOTDIR on a path found through known indexes is tried again with
// checked ones.
enum class Freshness { kKnown, kChecked };

}  // namespace korvan::host
