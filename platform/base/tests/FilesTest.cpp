/*
 * Exercises the path helpers, folder creation and deletion, the mask matcher and folder search,
 * atomic writes with their two-step TFileReplacement form and leftover cleanup, and the opens that
 * take regular files only. The tests that touch the disk work in a fresh TempDir. Search, a local
 * helper, runs a whole folder search, so a test can compare a complete listing as one vector in
 * the search's case-blind name order. Listings filtered with faAnyFile & ~faDirectory leave out
 * folders, "." and "..", but they keep hidden names, so a dot-named temporary file would still
 * appear.
 */
#include "base/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Exceptions.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

using test::TempDir;

std::vector<std::string> Search(const std::string& pathMask, int attr) {
    std::vector<std::string> names;
    TSearchRec rec;
    // Any nonzero code ends the loop, so not found, missing path and no more files all return the
    // names gathered so far. FindClose runs even when FindFirst failed.
    for (int r = FindFirst(pathMask, attr, rec); r == 0; r = FindNext(rec)) names.push_back(rec.Name);
    FindClose(rec);
    return names;
}

}  // namespace

// Notable rows: "Room" matches "*.*" without a dot, and "Room.*" takes "Room" but not "Rooms".
// "*." takes only dotless names. "?" takes one multi-byte UTF-8 character as a whole, but not zero
// characters. "abcb" ~ "a*b" needs the star to stretch past the first "b". An empty mask matches
// nothing, while "*" matches the empty name.
TEST(Masks, TheFolderSearchRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"dish1.xml", "*.xml", true},
        {"DISH1.XML", "*.xml", true},
        {"dish1.xmlx", "*.xml", false},
        {"dish1.xml", "*.*", true},
        {"Room", "*.*", true},
        {"Room", "*", true},
        {"Room.txt", "room.txt", true},
        {"Room.txt", "Room.tx", false},
        {"a.xml", "?.xml", true},
        {"ab.xml", "?.xml", false},
        {".xml", "?.xml", false},
        {"餐.xml", "?.xml", true},
        {"餐点.xml", "餐*.xml", true},
        {"database20261210", "database*", true},
        {"database20261210", "database????????", true},
        {"database2026121", "database????????", false},
        {"Room", "Room.*", true},
        {"Room.txt", "Room.*", true},
        {"Rooms", "Room.*", false},
        {"Room", "*.", true},
        {"Room.txt", "*.", false},
        {"a.b.c", "*.c", true},
        {"abc", "a*b*c", true},
        {"abcb", "a*b", true},
        {"acb", "a*bc", false},
        {"", "*", true},
        {"x", "", false},
    };
    // The message names the case, so a failing row can be found in the table.
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(Paths, DelimitersNamesAndExtensions) {
    // The root case is kept: an empty path gains the delimiter, and "/" is not emptied by Exclude.
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b"), "/a/b/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b/"), "/a/b/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/b/"), "/a/b");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(ExtractFilePath("/opt/menvaro/Pelgrane"), "/opt/menvaro/");
    EXPECT_EQ(ExtractFileDir("/opt/menvaro/Pelgrane"), "/opt/menvaro");
    EXPECT_EQ(ExtractFileName("/opt/menvaro/Pelgrane"), "Pelgrane");
    // The dot in "a.b" belongs to a folder, so the name "c" has no extension. Only the last
    // extension counts (".gz").
    EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
    EXPECT_EQ(ExtractFileExt("/a/c.tar.gz"), ".gz");
    // With no extension the new one is appended; otherwise it replaces the old one.
    EXPECT_EQ(ChangeFileExt("/opt/Pelgrane", ".elf"), "/opt/Pelgrane.elf");
    EXPECT_EQ(ChangeFileExt("/opt/x.log", ".elf"), "/opt/x.elf");
    EXPECT_EQ(ExeFolder().back(), '/');
    EXPECT_TRUE(FileExists(ExeName()));
}

TEST(Files, CreateDirIsOneLevelAndDeleteFileNeverTakesAFolder) {
    TempDir t;
    // CreateDir makes one level only: "a/b" fails while "a" is missing, and a second create of "a"
    // fails because it exists.
    EXPECT_FALSE(CreateDir(t.path() + "a/b"));
    EXPECT_TRUE(CreateDir(t.path() + "a"));
    EXPECT_FALSE(CreateDir(t.path() + "a"));
    EXPECT_TRUE(DirectoryExists(t.path() + "a"));
    EXPECT_FALSE(FileExists(t.path() + "a"));
    // DeleteFile refuses a folder, and the folder stays.
    EXPECT_FALSE(DeleteFile(t.path() + "a"));
    EXPECT_TRUE(DirectoryExists(t.path() + "a"));
    t.Write("f");
    EXPECT_TRUE(FileExists(t.path() + "f"));
    EXPECT_TRUE(DeleteFile(t.path() + "f"));
    EXPECT_FALSE(DeleteFile(t.path() + "f"));
    EXPECT_TRUE(ForceDirectories(t.path() + "x/y/z"));
    EXPECT_TRUE(DirectoryExists(t.path() + "x/y/z"));
}

TEST(Files, SearchReportsFilesInNameOrderAndFoldersOnlyWhenAsked) {
    TempDir t;
    for (const char* n : {"b.xml", "A.XML", "c.txt", "Room.txt", ".hidden.xml"}) t.Write(n);
    CreateDir(t.path() + "sub.xml");
    // Attribute 0 hides ".hidden.xml", which is hidden because of its leading dot, and hides the
    // folder "sub.xml". "A.XML" sorts before "b.xml" because case is ignored.
    EXPECT_EQ(Search(t.path() + "*.xml", 0), (std::vector<std::string>{"A.XML", "b.xml"}));
    EXPECT_EQ(Search(t.path() + "*.xml", faAnyFile),
              (std::vector<std::string>{".hidden.xml", "A.XML", "b.xml", "sub.xml"}));
    // 8 entries: five files, sub.xml, "." and "..".
    EXPECT_EQ(Search(t.path() + "*.*", faAnyFile).size(), 8u);  // with "." and ".."

    TSearchRec rec;
    // A mask without wildcards finds just that one entry.
    ASSERT_EQ(FindFirst(t.path() + "sub.xml", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    FindClose(rec);
    ASSERT_EQ(FindFirst(t.path() + "c.txt", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Attr & faDirectory, 0);
    // This is the one-byte size the test expects from t.Write when given only a name.
    EXPECT_EQ(rec.Size, 1);
    // TDateTime counts days, so 1.0 / 24 allows one hour.
    EXPECT_NEAR(rec.Time, Now(), 1.0 / 24);
    EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
    FindClose(rec);

    // An existing folder with no match gives ERROR_FILE_NOT_FOUND; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirst(t.path() + "*.doc", faAnyFile, rec), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirst(t.path() + "missing/*.xml", faAnyFile, rec), ERROR_PATH_NOT_FOUND);
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir t;
    const std::string f = t.path() + "data.xml";
    WriteFileAtomic(f, "old");
    WriteFileAtomic(f, std::string(100000, 'n'));
    EXPECT_EQ(ReadFileBytes(f), std::string(100000, 'n'));
    // No ".data.xml.<digits>.tmp" is left after either write.
    EXPECT_EQ(Search(t.path() + "*", faAnyFile & ~faDirectory), (std::vector<std::string>{"data.xml"}));
    EXPECT_THROW(WriteFileAtomic(t.path() + "nofolder/x", "y"), EFCreateError);
    EXPECT_THROW(ReadFileBytes(t.path() + "missing"), EFOpenError);
    // Files read to their size, and files whose size says nothing read to their end.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{65537}}) {
        WriteFileAtomic(f, std::string(size, 'x'));
        EXPECT_EQ(ReadFileBytes(f), std::string(size, 'x')) << size;
    }
    // A procfs file reports size 0 yet has content, so this read must go on to end of file.
    EXPECT_NE(ReadFileBytes("/proc/self/status").find("Name:"), std::string::npos);
}

TEST(Files, AReplacementTakesThePlaceOnlyWhenCommitted) {
    TempDir t;
    const std::string f = t.path() + "data.xml";
    WriteFileAtomic(f, "old");
    {
        // The constructor only writes the temporary file; the old content stays in place until
        // Commit.
        TFileReplacement dropped(f, "never");
        EXPECT_EQ(ReadFileBytes(f), "old");
    }
    // Gone with the object: the old file as it was, and nothing else.
    EXPECT_EQ(ReadFileBytes(f), "old");
    // Destruction without Commit removes the temporary file.
    EXPECT_EQ(Search(t.path() + "*", faAnyFile & ~faDirectory), (std::vector<std::string>{"data.xml"}));

    TFileReplacement first(f, "new");
    // The move hands the temporary file to `moved`. Destroying `first` later must not delete it,
    // or Commit below would fail.
    TFileReplacement moved(std::move(first));
    EXPECT_EQ(ReadFileBytes(f), "old");
    moved.Commit();
    EXPECT_EQ(ReadFileBytes(f), "new");
    // Commit succeeds once; a second call throws.
    EXPECT_THROW(moved.Commit(), EWriteError);  // once
    EXPECT_EQ(Search(t.path() + "*", faAnyFile & ~faDirectory), (std::vector<std::string>{"data.xml"}));

    // The folder gone before the commit: the error names the file, nothing stays.
    ForceDirectories(t.path() + "sub");
    TFileReplacement orphan(t.path() + "sub/x.xml", "x");
    // The only file in sub is orphan's temporary file. Moving it out to the parent lets RemoveDir
    // remove the now empty folder, so Commit has nothing to rename.
    for (const std::string& name : Search(t.path() + "sub/*", faAnyFile & ~faDirectory))
        ASSERT_EQ(::rename((t.path() + "sub/" + name).c_str(), (t.path() + "moved.tmp").c_str()), 0);
    ASSERT_TRUE(RemoveDir(t.path() + "sub"));
    try {
        orphan.Commit();
        ADD_FAILURE() << "the commit should fail";
    } catch (const EWriteError& e) {
        // The message must name the target path, not the temporary name the maintainer never
        // chose.
        EXPECT_NE(std::string(e.what()).find("sub/x.xml"), std::string::npos) << e.what();
    }
}

TEST(Files, LeftoversOfInterruptedAtomicWritesAreDeletedAndNothingElse) {
    TempDir t;
    // WriteFileAtomic builds the fixtures, so only these names exist afterwards.
    for (const char* name : {".dish01.xml.123456789.tmp", ".a.7.tmp", ".dish01.xml.tmp", ".dish01.xml.12x.tmp",
                             "dish01.xml.123.tmp", ".keep", "dish01.xml", ".x.1.tmp.bak"})
        WriteFileAtomic(t.path() + name, "x");
    CreateDir(t.path() + ".folder.1.tmp");
    // Two are deleted: ".dish01.xml.123456789.tmp" and ".a.7.tmp". The others lack digits, have a
    // non-digit in them, lack the leading dot, or do not end in ".tmp". ".folder.1.tmp" is a
    // folder and is kept.
    EXPECT_EQ(DeleteAtomicWriteLeftovers(t.path()), 2);
    EXPECT_EQ(Search(t.path() + "*", faAnyFile),
              (std::vector<std::string>{".", "..", ".dish01.xml.12x.tmp", ".dish01.xml.tmp", ".folder.1.tmp", ".keep",
                                        ".x.1.tmp.bak", "dish01.xml", "dish01.xml.123.tmp"}));
    // A missing folder counts 0 instead of throwing.
    EXPECT_EQ(DeleteAtomicWriteLeftovers(t.path() + "missing"), 0);
}

TEST(Files, OneFilesLeftoversARegularFileOnlyAndTheModeOfANewFile) {
    TempDir t;
    for (const char* name : {".log.elf.123.tmp", ".log.elf.45.tmp", ".other.elf.123.tmp", ".log.elf.x.123.tmp",
                             ".alog.elf.1.tmp"})
        WriteFileAtomic(t.path() + name, "x");
    // The two "log.elf" temporaries go. ".log.elf.x.123.tmp" belongs to "log.elf.x", and
    // ".alog.elf.1.tmp" shows that a name merely ending in "log.elf" is not taken.
    EXPECT_EQ(DeleteAtomicWriteLeftovers(t.path(), "log.elf"), 2);
    // An empty file name owns no leftover.
    EXPECT_EQ(DeleteAtomicWriteLeftovers(t.path(), ""), 0);
    // Without faDirectory the ".*" listing leaves out "." and "..".
    EXPECT_EQ(Search(t.path() + ".*", faHidden),
              (std::vector<std::string>{".alog.elf.1.tmp", ".log.elf.x.123.tmp", ".other.elf.123.tmp"}));

    const std::string f = t.path() + "private";
    WriteFileAtomic(f, "secret", 0600);
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadRegularFileBytes(f), "secret");
    const std::string fifo = t.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO has no writer, so an open that waited would hang here instead of throwing.
    for (const std::string& other : {fifo, t.path(), std::string("/dev/null")})
        EXPECT_THROW(ReadRegularFileBytes(other), ENotRegularFile) << other;
    // A missing file is an open error, not ENotRegularFile.
    EXPECT_THROW(ReadRegularFileBytes(t.path() + "missing"), EFOpenError);
}

// Names a user or another program may place: nothing but a regular file is
// opened, for reading or writing, and the open never waits.
TEST(Files, OpenRegularFileRefusesTheRestWithoutWaiting) {
    TempDir t;
    const std::string fifo = t.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = t.Write("file", "abc");
    ASSERT_EQ(::symlink(file.c_str(), (t.path() + "link").c_str()), 0);
    struct Case {
        std::string path;
        int flags;
        int result;  // 0: opened
    } cases[] = {
        {file, O_RDONLY, 0},
        {file, O_WRONLY | O_APPEND, 0},
        {t.path() + "link", O_RDONLY, 0},
        {t.path() + "link", O_RDONLY | O_NOFOLLOW, -1},
        {fifo, O_RDONLY, kNotRegularFile},
        {fifo, O_WRONLY, kNotRegularFile},  // no reader: the plain open would wait
        {fifo, O_RDWR, kNotRegularFile},
        {t.path(), O_RDONLY, kNotRegularFile},
        {t.path(), O_WRONLY, kNotRegularFile},
        {"/dev/null", O_RDWR, kNotRegularFile},
        {t.path() + "missing", O_RDONLY, -1},
    };
    for (const Case& c : cases) {
        const int fd = OpenRegularFile(c.path, c.flags);
        // Any descriptor maps to 0, so the table does not depend on descriptor numbers.
        EXPECT_EQ(fd >= 0 ? 0 : fd, c.result) << c.path << " " << c.flags;
        if (fd < 0) continue;
        // The non-blocking mode used to open is cleared again before the descriptor is returned.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.path;  // reads and writes wait as usual
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.path;
        ::close(fd);
    }
    EXPECT_TRUE(IsRegularFile(file));
    // A link counts as false even though its target is regular.
    for (const std::string& other : {fifo, t.path() + "link", t.path(), t.path() + "missing"})
        EXPECT_FALSE(IsRegularFile(other)) << other;
}

TEST(Files, LeftoversOfTheNamesAWriterOwns) {
    TempDir t;
    for (const char* name : {".dish01.xml.123456789.tmp", ".notes.txt.20240510.tmp", ".report.1.tmp",
                             ".piddata.xml.5.tmp"})
        WriteFileAtomic(t.path() + name, "x");
    // Only the owners "dish01.xml" and "piddata.xml" end in ".xml", so two are deleted and the
    // other writers' files stay.
    EXPECT_EQ(DeleteAtomicWriteLeftovers(t.path(), [](std::string_view owner) { return owner.ends_with(".xml"); }),
              2);
    EXPECT_EQ(Search(t.path() + ".*", faHidden),
              (std::vector<std::string>{".notes.txt.20240510.tmp", ".report.1.tmp"}));
}
