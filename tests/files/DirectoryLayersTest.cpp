// The layers under the file services, each on its own: the index of one directory (its
// table, its hash filter, the program's own additions and removals), the cache of
// indexes (settle margins, checks by stamp, a directory replaced under its path) and the
// resolver's remembered ways. On real temporary directories, reached by their own paths
// and through a symbolic link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/files/DirectoryCache.h"
#include "host/files/DirectoryIndex.h"
#include "host/files/FileSystem.h"
#include "host/files/NameResolver.h"
#include "tests/support/TempDir.h"

namespace korvan::host {
namespace {

// The host names of what a search form matched, in their order.
std::vector<std::string> HostNames(const std::vector<MatchedName>& matched) {
  std::vector<std::string> names;
  for (const MatchedName& name : matched) names.push_back(name.hostName);
  return names;
}

namespace fs = std::filesystem;
using test::TempDir;

constexpr Operation kLook = Operation::kSearch;

std::string Numbered(const char* format, int number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

// The host name of the entry the component finds, or "" when there is none.
std::string Found(const DirectoryIndex& index, std::string_view component) {
  const IndexEntry* entry = index.Find(component);
  return entry == nullptr ? "" : entry->hostName;
}

// Sets a directory's modification time, so that a test can give a changed directory the
// stamp of the one before, or one long settled.
void SetModified(const fs::path& path, std::int64_t seconds, std::int64_t nanoseconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void SetModifiedLongAgo(const fs::path& path) {
  SetModified(path, ::time(nullptr) - 60, 123456789);
}

TEST(StampSettled, AnIndexIsTrustedOnlyWellAfterItsDirectoryLastChanged) {
  struct Row {
    const char* what;
    std::int64_t stampSeconds, stampNanoseconds, readSeconds, readNanoseconds;
    bool settled;
  };
  // clang-format off
  const Row rows[] = {
      {"read in the same instant",                 100, 500,         100, 500,         false},
      {"fine clock, 50 ms after",                  100, 500'000'000, 100, 550'000'000, false},
      {"fine clock, exactly 100 ms after",         100, 500'000'000, 100, 600'000'000, false},
      {"fine clock, just over 100 ms after",       100, 500'000'000, 100, 600'000'001, true},
      {"fine clock, 90 ms after across a second",  100, 950'000'000, 101, 40'000'000,  false},
      {"fine clock, 110 ms after across a second", 100, 950'000'000, 101, 60'000'000,  true},
      {"whole seconds, 1.5 s after",               100, 0,           101, 500'000'000, false},
      {"whole seconds, exactly 2 s after",         100, 0,           102, 0,           false},
      {"whole seconds, just over 2 s after",       100, 0,           102, 1,           true},
      {"a stamp ahead of the clock",               200, 5,           100, 0,           false},
  };
  // clang-format on
  for (const Row& row : rows) {
    const DirectoryStamp stamp{1, 2, row.stampSeconds, row.stampNanoseconds};
    EXPECT_EQ(StampSettled(stamp, row.readSeconds, row.readNanoseconds), row.settled) << row.what;
  }
}

// Growing doubles the table before it is more than half full and places every name
// again, the hash filter with it: after every addition each name added so far is found,
// in any case of its letters, and none of the names never added.
TEST(IndexTable, EveryNameIsFoundAsTheTableGrows) {
  DirectoryIndex index;
  std::vector<std::string> added;
  for (int number = 0; number < 1100; ++number) {
    added.push_back(Numbered("up%05d.zip", number));
    index.Added(added.back(), ListedType::kFile);
    for (int earlier = 0; earlier <= number; ++earlier) {
      ASSERT_EQ(Found(index, Numbered("UP%05d.ZIP", earlier)), added[earlier])
          << "after " << number + 1 << " names";
    }
    ASSERT_EQ(Found(index, Numbered("UP%05d.ZIP", number + 1)), "")
        << "after " << number + 1 << " names";
    ASSERT_EQ(Found(index, Numbered("XX%05d.ZIP", number)), "");
  }
}

// The filter answers "maybe" for every name the directory holds: over many names of
// every length and mix of characters, none that is there is turned away, whether the
// table was built by reading or by the program's additions.
TEST(IndexTable, TheHashFilterNeverTurnsAwayANameThatIsThere) {
  std::mt19937 random(20261225);
  const std::string letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-!#$%&'()@^{}~.";
  std::uniform_int_distribution<std::size_t> length(1, 24);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::set<std::string> folded;
  std::vector<std::string> names;
  while (names.size() < 20000) {
    std::string name;
    for (std::size_t count = length(random); name.size() < count;) name += letters[letter(random)];
    const std::optional<std::string> key = FoldedDosName(name);
    if (!key || LookupForm(name) != name || !folded.insert(*key).second) continue;
    names.push_back(name);
  }
  DirectoryIndex index;
  for (const std::string& name : names) index.Added(name, ListedType::kFile);
  for (const std::string& name : names) {
    ASSERT_EQ(Found(index, name), name);
    ASSERT_EQ(Found(index, FoldName(name)), name);
  }
}

TEST(IndexTable, AReadDirectoryListsEveryVisibleNameWithItsType) {
  TempDir dir;
  for (int number = 0; number < 3000; ++number) dir.Write(Numbered("File%04d.Txt", number), "");
  dir.MakeDir("Sub");
  fs::create_symlink("File0000.Txt", dir / "link");
  dir.Write("a+b", "");  // a name DOS cannot see
  VolumeNames volumes;
  Result<DirectoryIndex> read = DirectoryIndex::Read(dir.path().string(), kLook, volumes);
  ASSERT_TRUE(read.ok());
  const DirectoryIndex& index = read.value();
  for (int number = 0; number < 3000; ++number) {
    ASSERT_EQ(Found(index, Numbered("FILE%04d.TXT", number)), Numbered("File%04d.Txt", number));
  }
  EXPECT_EQ(index.Find("SUB")->type, ListedType::kDirectory);
  EXPECT_EQ(index.Find("LINK")->type, ListedType::kLink);
  EXPECT_EQ(index.Find("FILE0001.TXT")->type, ListedType::kFile);
  EXPECT_EQ(index.Find("A+B"), nullptr);
}

// A directory of many reads' worth of entries, of names of every length DOS allows so
// that the reads end at every fill, is read whole on ext4 and on tmpfs, whose reads fill
// their room (the last read is known by the room it leaves).
TEST(IndexTable, ADirectoryOfManyReadsIsReadWholeOnLinuxsOwnFileSystems) {
  for (const fs::path& base : {fs::temp_directory_path(), fs::path("/dev/shm")}) {
    TempDir dir(base);
    std::vector<std::string> names;
    for (int number = 0; number < 6000; ++number) {
      std::string name = std::to_string(number);
      name.insert(0, static_cast<std::size_t>(number % 5), 'N');
      if (number % 3 != 0) name += number % 3 == 1 ? ".Z" : ".ZIP";
      names.push_back(name);
      dir.Write(name, "");
    }
    VolumeNames volumes;
    Result<DirectoryIndex> read = DirectoryIndex::Read(dir.path().string(), kLook, volumes);
    ASSERT_TRUE(read.ok());
    for (const std::string& name : names) ASSERT_EQ(Found(read.value(), name), name) << base;
  }
}

// What the program adds and removes itself: each spelling of a DOS name kept in byte
// order, the exact spelling preferred, a removed spelling gone from every answer, a name
// added again found again, and every change counted.
TEST(IndexTable, TheProgramsOwnAdditionsAndRemovalsShowAtOnce) {
  DirectoryIndex index;
  index.Added("other.zip", ListedType::kFile);
  index.Added("foo.ZIP", ListedType::kFile);
  index.Added("Foo.zip", ListedType::kFile);
  index.Added("FOO.ZIP", ListedType::kFile);
  index.Added("Foo.zip", ListedType::kDirectory);  // the same host name: its type changes
  const std::vector<IndexEntry>* spellings = index.Spellings("FOO.ZIP");
  ASSERT_NE(spellings, nullptr);
  ASSERT_EQ(spellings->size(), 3u);
  EXPECT_EQ((*spellings)[0].hostName, "FOO.ZIP");
  EXPECT_EQ((*spellings)[1].hostName, "Foo.zip");
  EXPECT_EQ((*spellings)[1].type, ListedType::kDirectory);
  EXPECT_EQ((*spellings)[2].hostName, "foo.ZIP");
  EXPECT_EQ(Found(index, "foo.ZIP"), "foo.ZIP");  // the exact spelling
  EXPECT_EQ(Found(index, "foo.zip"), "FOO.ZIP");  // none exact: the first in byte order
  EXPECT_EQ(index.version(), 5u);

  index.Removed("FOO.ZIP");
  EXPECT_EQ(Found(index, "FOO.ZIP"), "Foo.zip");
  index.Removed("NOT.THERE");
  index.Removed("Foo.zip");
  index.Removed("foo.ZIP");
  EXPECT_EQ(Found(index, "FOO.ZIP"), "");
  EXPECT_EQ(index.Spellings("FOO.ZIP"), nullptr);
  EXPECT_EQ(HostNames(index.Matching("???????????")), std::vector<std::string>{"other.zip"});
  EXPECT_EQ(index.version(), 9u);

  index.Added("fOO.zip", ListedType::kFile);
  EXPECT_EQ(Found(index, "FOO.ZIP"), "fOO.zip");
  EXPECT_EQ(HostNames(index.Matching("???????????")),
            (std::vector<std::string>{"fOO.zip", "other.zip"}));
}

// A tree in a temporary directory, reached by its own path and through a symbolic link.
class CachedTree : public ::testing::Test {
 protected:
  CachedTree() {
    fs::create_directory(dir / "t");
    fs::create_directory_symlink("t", dir / "l");
  }

  fs::path At(const std::string& relative) const { return dir / "t" / relative; }
  std::string Real(const std::string& relative) const { return At(relative).string(); }
  std::string Linked(const std::string& relative) const { return (dir / "l" / relative).string(); }
  void Put(const std::string& relative) const { dir.Write("t/" + relative, ""); }

  // The index, answered as it must be.
  DirectoryIndex& Index(Result<DirectoryIndex*> answer) {
    if (!answer.ok()) ADD_FAILURE() << "no index: errno " << answer.error().errorNumber;
    return *answer.value();
  }

  TempDir dir;
  DirectoryCache cache;
};

// An index read within the settle margin of its directory's last change is read again
// at its next check even when the stamp is the same: a change made while it was read
// (or just after, within the clock's step) may have left the stamp as it was.
TEST_F(CachedTree, AnIndexReadWhileItsDirectoryChangesIsNotTrusted) {
  Put("area/OLD.ZIP");
  const std::string area = Linked("area");
  DirectoryIndex& first = Index(cache.Known(area, kLook));
  EXPECT_FALSE(first.trusted());
  const DirectoryStamp stamp = first.stamp();
  Put("area/NEW.ZIP");
  SetModified(At("area"), stamp.seconds, stamp.nanoseconds);  // the very same stamp

  DirectoryIndex& checked = Index(cache.Checked(area, kLook));
  EXPECT_EQ(Found(checked, "NEW.ZIP"), "NEW.ZIP");
  EXPECT_EQ(cache.readings(), 2u);

  // Settled long ago, an index is trusted, and a check with its stamp unchanged reads
  // nothing.
  SetModifiedLongAgo(At("area"));
  cache.ForgetAll();
  EXPECT_TRUE(Index(cache.Known(area, kLook)).trusted());
  (void)Index(cache.Checked(area, kLook));
  EXPECT_EQ(cache.readings(), 3u);
}

// The program's own creates and deletes update the index it looks through: a lookup by
// the known indexes finds a file it created with no reading of the directory, and no
// longer finds one it deleted, by its own path or through a link.
TEST_F(CachedTree, ANameTheProgramAddsOrRemovesUpdatesTheIndex) {
  Put("real/OLD.ZIP");
  Put("real/KEEP.ZIP");
  for (const bool linked : {false, true}) {
    // Settled, so that the create's own check that no spelling of the name stands there
    // trusts the index.
    SetModifiedLongAgo(At("real"));
    const std::string drive = linked ? Linked("real") : Real("real");
    const std::string what = linked ? "through a link" : "by its own path";
    FileSystem files(DriveMap(Environment({}, {"KORVAN_DRIVE_D=" + drive}), ""), DosVersion{});
    ASSERT_TRUE(files.Lookup("D:\\KEEP.ZIP", Freshness::kKnown).ok());
    const std::size_t readings = files.directoryReadings();

    ASSERT_TRUE(files.Create("D:\\NEW.ZIP").ok()) << what;
    Result<HostEntry> created = files.Lookup("D:\\NEW.ZIP", Freshness::kKnown);
    ASSERT_TRUE(created.ok()) << what;
    EXPECT_EQ(created.value().hostName, "NEW.ZIP") << what;
    EXPECT_EQ(files.directoryReadings(), readings) << what << ": read again for its own create";

    ASSERT_TRUE(files.Delete("D:\\OLD.ZIP").ok()) << what;
    Result<HostEntry> deleted = files.Lookup("D:\\OLD.ZIP", Freshness::kKnown);
    ASSERT_TRUE(deleted.ok()) << what;
    EXPECT_EQ(deleted.value().hostName, std::nullopt) << what;

    fs::remove(At("real/NEW.ZIP"));
    Put("real/OLD.ZIP");
  }
}

// A file renamed into a directory, or out of it, by another program shows at the next
// check; while nothing changes, a check reads nothing.
TEST_F(CachedTree, ARenameIntoADirectoryFromOutsideShowsAtTheNextCheck) {
  Put("area/OLD.ZIP");
  Put("elsewhere/FOO.ZIP");
  SetModifiedLongAgo(At("area"));
  const std::string area = Real("area");
  EXPECT_EQ(Found(Index(cache.Checked(area, kLook)), "FOO.ZIP"), "");
  EXPECT_EQ(Found(Index(cache.Checked(area, kLook)), "FOO.ZIP"), "");
  EXPECT_EQ(cache.readings(), 1u);

  fs::rename(At("elsewhere/FOO.ZIP"), At("area/FOO.ZIP"));
  EXPECT_EQ(Found(Index(cache.Checked(area, kLook)), "FOO.ZIP"), "FOO.ZIP");
  fs::rename(At("area/OLD.ZIP"), At("elsewhere/OLD.ZIP"));
  EXPECT_EQ(Found(Index(cache.Checked(area, kLook)), "OLD.ZIP"), "");
  // A look by the index as read is no check: it reads nothing.
  const std::size_t readings = cache.readings();
  Put("area/LATE.ZIP");
  EXPECT_EQ(Found(Index(cache.Known(area, kLook)), "LATE.ZIP"), "");
  EXPECT_EQ(cache.readings(), readings);
}

// Another directory moved in under the same path (a new inode) is read again, even when
// it carries the old one's modification time: only its inode tells it apart.
TEST_F(CachedTree, ADirectoryReplacedUnderItsPathIsReadAgain) {
  for (const bool linked : {false, true}) {
    const std::string what = linked ? "through a link" : "by its own path";
    const std::string top = linked ? "linked" : "real";
    Put(top + "/area/OLD.ZIP");
    SetModifiedLongAgo(At(top + "/area"));
    const std::string area = linked ? Linked(top + "/area") : Real(top + "/area");
    const DirectoryIndex& before = Index(cache.Known(area, kLook));
    ASSERT_TRUE(before.trusted()) << what;
    const DirectoryStamp stamp = before.stamp();

    fs::rename(At(top + "/area"), At(top + "/gone"));
    Put(top + "/area/NEW.ZIP");
    SetModified(At(top + "/area"), stamp.seconds, stamp.nanoseconds);
    const DirectoryIndex& after = Index(cache.Checked(area, kLook));
    EXPECT_EQ(Found(after, "NEW.ZIP"), "NEW.ZIP") << what;
    EXPECT_EQ(Found(after, "OLD.ZIP"), "") << what;
  }
}

// Before a child program runs, every index is owed a check at its next use, even by a
// look that would take it as read: a directory whose stamp did not move costs that stat
// alone; one that moved is read again, as is one the program itself changed before the
// child (its stamp moved by its own hand too) or one stamped in whole seconds.
TEST_F(CachedTree, AfterAChildEachIndexIsCheckedAndReadAgainOnlyWhereItMayHaveChanged) {
  enum class Change { kNone, kByTheChild, kByTheProgramBefore, kNoneInWholeSeconds };
  struct Case {
    const char* what;
    Change change;
    bool readAgain;
  };
  const Case cases[] = {
      {"unchanged", Change::kNone, false},
      {"changed by the child", Change::kByTheChild, true},
      {"changed by the program before", Change::kByTheProgramBefore, true},
      {"unchanged, stamped in whole seconds", Change::kNoneInWholeSeconds, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(At("area"));
    Put("area/OLD.ZIP");
    if (c.change == Change::kNoneInWholeSeconds) {
      SetModified(At("area"), ::time(nullptr) - 60, 0);
    } else {
      SetModifiedLongAgo(At("area"));
    }
    const std::string area = Real("area");
    cache.ForgetAll();
    ASSERT_TRUE(Index(cache.Known(area, kLook)).trusted());
    if (c.change == Change::kByTheProgramBefore) {
      cache.IfRead(area)->Added("MINE.ZIP", ListedType::kFile);
    }
    const std::size_t readings = cache.readings();
    cache.CheckAllAgain();
    if (c.change == Change::kByTheChild) Put("area/NEW.ZIP");
    const DirectoryIndex& after = Index(cache.Known(area, kLook));
    EXPECT_EQ(cache.readings(), readings + (c.readAgain ? 1 : 0));
    EXPECT_EQ(Found(after, "NEW.ZIP"), c.change == Change::kByTheChild ? "NEW.ZIP" : "");
    // Checked once, it is taken as it stands again.
    (void)Index(cache.Known(area, kLook));
    EXPECT_EQ(cache.readings(), readings + (c.readAgain ? 1 : 0));
  }
}

// The directory the program holds locked changes by its hand alone: once checked under
// the lock, its index follows the program's own changes with no look at its stamp, until
// a child runs; another directory the program changed is read again at its next check.
TEST_F(CachedTree, TheHeldDirectoryIsReadOnlyOnceUnderTheLockUntilAChildRuns) {
  Put("held/OLD.ZIP");
  Put("other/OLD.ZIP");
  SetModifiedLongAgo(At("held"));
  SetModifiedLongAgo(At("other"));
  const std::string held = Real("held");
  const std::string other = Real("other");
  (void)Index(cache.Known(held, kLook));
  (void)Index(cache.Known(other, kLook));
  cache.Hold(held);
  (void)Index(cache.Checked(held, kLook));  // the check under the lock: a stat
  EXPECT_EQ(cache.readings(), 2u);
  for (const std::string& path : {held, other}) {
    Put(path == held ? "held/MINE.ZIP" : "other/MINE.ZIP");
    Index(cache.Known(path, kLook)).Added("MINE.ZIP", ListedType::kFile);
  }
  EXPECT_EQ(Found(Index(cache.Checked(held, kLook)), "MINE.ZIP"), "MINE.ZIP");
  EXPECT_EQ(cache.readings(), 2u) << "the held directory read again for the program's own create";
  EXPECT_EQ(Found(Index(cache.Checked(other, kLook)), "MINE.ZIP"), "MINE.ZIP");
  EXPECT_EQ(cache.readings(), 3u);

  // A child may change the held directory too.
  cache.CheckAllAgain();
  Put("held/CHILD.ZIP");
  EXPECT_EQ(Found(Index(cache.Checked(held, kLook)), "CHILD.ZIP"), "CHILD.ZIP");
  EXPECT_EQ(cache.readings(), 4u);
  (void)Index(cache.Checked(held, kLook));
  EXPECT_EQ(cache.readings(), 4u);
}

class RememberedWays : public CachedTree {
 protected:
  RememberedWays()
      : drives(Environment({}, {"KORVAN_DRIVE_D=" + (dir / "t").string()}), ""),
        resolver(drives, cache) {}

  // The host path of the entry a DOS path names, or "" when there is none.
  std::string Resolved(std::string_view dosPath, Freshness freshness) {
    Result<Located> located = resolver.Locate(dosPath, freshness, kLook);
    if (!located.ok()) return "error " + std::to_string(located.error().reason);
    Result<const IndexEntry*> entry = resolver.FindName(located.value(), kLook);
    if (!entry.ok()) return "error " + std::to_string(entry.error().reason);
    if (entry.value() == nullptr) return "";
    return JoinHostPath(located.value().directory(), entry.value()->hostName);
  }

  DriveMap drives;
  NameResolver resolver;
};

// A way remembered for a directory is not taken once a directory on it changed: by
// another program (a checked lookup walks the way anew), or by the program itself (a
// newer version of an index on the way), even for a lookup by the known indexes.
TEST_F(RememberedWays, ARememberedWayIsDroppedWhenADirectoryOnItChanges) {
  Put("AREA/SUB/FOO.ZIP");
  EXPECT_EQ(Resolved("D:\\AREA\\SUB\\FOO.ZIP", Freshness::kChecked), Real("AREA/SUB/FOO.ZIP"));
  EXPECT_EQ(Resolved("D:\\AREA\\SUB\\FOO.ZIP", Freshness::kChecked), Real("AREA/SUB/FOO.ZIP"));

  fs::rename(At("AREA/SUB"), At("AREA/OLD"));
  Put("AREA/SUB/BAR.ZIP");
  EXPECT_EQ(Resolved("D:\\AREA\\SUB\\BAR.ZIP", Freshness::kChecked), Real("AREA/SUB/BAR.ZIP"))
      << "moved from outside";

  EXPECT_EQ(Resolved("D:\\AREA\\SUB\\BAR.ZIP", Freshness::kKnown), Real("AREA/SUB/BAR.ZIP"));
  fs::rename(At("AREA/SUB"), At("AREA/MOVED"));
  cache.IfRead(Real("AREA"))->Removed("SUB");  // as the program notes a move of its own
  EXPECT_EQ(Resolved("D:\\AREA\\SUB\\BAR.ZIP", Freshness::kKnown), "error 3")
      << "moved by the program";
}

// Past the number of ways it keeps, the resolver forgets them all and starts again:
// every path, remembered before or after, still leads where it did, and a change made
// after that still shows.
TEST_F(RememberedWays, MoreWaysThanItKeepsAreAllForgottenAndEveryPathStillResolves) {
  const std::string letters = "ABCDEFGHIJKLM";  // 2^13 spellings of one directory
  Put(letters + "/FOO.ZIP");
  const std::string foo = Real(letters + "/FOO.ZIP");
  const auto spelling = [&](int number) {
    std::string path = "D:\\" + letters + "\\FOO.ZIP";
    for (std::size_t at = 0; at < letters.size(); ++at) {
      if ((number >> at) & 1) path[3 + at] = static_cast<char>(path[3 + at] - 'A' + 'a');
    }
    return path;
  };
  constexpr int kSpellings = 4096 + 100;
  for (int number = 0; number < kSpellings; ++number) {
    ASSERT_EQ(Resolved(spelling(number), Freshness::kKnown), foo) << spelling(number);
    // Again, by the way just remembered, which the resolver then looks at first.
    ASSERT_EQ(Resolved(spelling(number), Freshness::kKnown), foo) << spelling(number);
  }
  for (const int number : {0, 1, 4095, 4096, 4097, kSpellings - 1, 2}) {
    EXPECT_EQ(Resolved(spelling(number), Freshness::kKnown), foo) << spelling(number);
  }
  fs::remove(foo);
  cache.IfRead(Real(letters))->Removed("FOO.ZIP");
  for (const int number : {kSpellings - 1, 0, 4096}) {
    EXPECT_EQ(Resolved(spelling(number), Freshness::kKnown), "") << spelling(number);
  }
}

}  // namespace
}  // namespace korvan::host
