#pragma once

namespace korvan::host {

// How far the directory indexes on the way to a name are trusted.
//  kAsRead   as they were read and as the program's own changes left them; a name they
//            lack is missing. For a look whose out-of-date answer does no harm: a file
//            that arrived after its directory was read waits for a later run, and one
//            that went since is met by the look at the file itself.
//  kKnown    the same, but a name they lack is looked for again in checked indexes, and
//            a host call that fails with ENOENT or ENOTDIR on a path found through them
//            is tried again with checked ones.
//  kChecked  each directory on the way checked by its stamp first.
enum class Freshness { kAsRead, kKnown, kChecked };

}  // namespace korvan::host
