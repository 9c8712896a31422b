// Module records and address lookups in a program built with the logger's
// build step (this one), with libraries that it loads.
#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EConsts.h"
#include "EDebugData.h"
#include "ExceptionLog.h"
#include "KnownFunctions.h"
#include "base/Files.h"
#include "base/NumberText.h"
#include "base/Streams.h"
#include "base/Strings.h"
#include "rtl/ElfFile.h"
#include "rtl/Modules.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

template <class F>
std::uintptr_t Address(F f) {
    return reinterpret_cast<std::uintptr_t>(f);
}

// The code of a (non-virtual) member function.
std::uintptr_t MethodAddress(int (known::TWidget::*method)(int)) {
    std::uintptr_t code = 0;
    // Only the first pointer-sized bytes of the member pointer are copied, because the pointer
    // itself is wider than one address. Under the Itanium C++ ABI, those bytes hold the code
    // address of a non-virtual method.
    std::memcpy(&code, &method, sizeof code);
    return code;
}

// Renders a lookup as "kind unit:line class|procedure", for example "2 :0
// |exception_log_test_function" for an export that has no unit or line.
std::string Where(const TOstrelDebugInfo& i) {
    return std::to_string(i.EntryKind) + " " + i.UnitName + ":" + std::to_string(i.Line) + " " + i.ClassName + "|" +
           i.ProcedureName;
}

std::shared_ptr<TOstrelModuleInfo> Named(const TOstrelModulesList& list, const std::string& path) {
    // Returns the first record whose image path matches exactly, or nullptr when the path is not
    // listed. The checks rely on that nullptr to show a library is absent.
    for (const auto& m : list.Modules())
        if (m->Image.Path == path) return m;
    return nullptr;
}

// A loaded library, unloaded at the end of the scope.
struct TLibrary {
    // RTLD_NOW binds every symbol at load, so a library that cannot be bound fails here and leaves
    // handle null. RTLD_LOCAL keeps its symbols out of later lookups by other libraries.
    explicit TLibrary(const std::string& path) : handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~TLibrary() {
        // A failed load leaves handle null, so dlclose is only called on a real handle.
        if (handle) ::dlclose(handle);
    }
    // dlsym gives null for an unknown name, so a missing symbol reads as address 0, which callers
    // check with ASSERT_NE.
    std::uintptr_t Symbol(const char* name) const { return reinterpret_cast<std::uintptr_t>(::dlsym(handle, name)); }
    void* handle;
};

std::string OptionsStream(const TOstrelModuleOptions& options) {
    // The options are serialised so that stored and default options can be compared byte for byte.
    TMemoryStream s;
    options.SaveToStream(s);
    return s.Bytes();
}

// A copy of the library built with the step, its container replaced by
// `section`: written past the end of the file, where the section's header
// then points (the loader maps no section of its kind).
std::string LibraryWithContainer(const test::TempDir& dir, const std::string& name, const std::string& section) {
    // The whole file is edited in memory. TElfFile is used only to find the container's position
    // among the sections.
    std::string bytes = ReadFileBytes(DEBUG_LIBRARY);
    const TElfFile file(DEBUG_LIBRARY);
    const std::vector<TElfSection>& sections = file.Sections();
    const auto it = std::find_if(sections.begin(), sections.end(),
                                 [](const TElfSection& s) { return s.Name == kOstrelSectionName; });
    // Without a container there is nothing to replace, so this throws instead of writing an
    // unchanged copy.
    if (it == sections.end()) throw Exception("the library has no container");
    Elf64_Ehdr eh;
    // The ELF header is copied out rather than cast in place, because the string's bytes give no
    // alignment for the struct.
    std::memcpy(&eh, bytes.data(), sizeof eh);
    // The section header table starts at e_shoff. This assumes Sections() keeps the file's header
    // order, so the iterator distance is the header index; for index 25 the header is at e_shoff +
    // 25 * 64.
    const std::size_t at = eh.e_shoff + static_cast<std::size_t>(it - sections.begin()) * sizeof(Elf64_Shdr);
    Elf64_Shdr sh;
    std::memcpy(&sh, bytes.data() + at, sizeof sh);
    // The new contents start at the old end of the file. For a 20000-byte library and a
    // 140000-byte section, the header then spans offsets 20000 to 159999, and the original
    // container bytes stay in place with nothing pointing at them.
    sh.sh_offset = bytes.size();
    sh.sh_size = section.size();
    // The edited header is written back at the same offset before the section is appended below.
    std::memcpy(bytes.data() + at, &sh, sizeof sh);
    // The file is written with the section bytes appended, then made executable (0755) so dlopen
    // can load it like the original.
    const std::string path = dir.Write(name, bytes + section);
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

TEST(AddressInfo, KnownFunctionsGiveTheirUnitClassProcedureAndLine) {
    known::TWidget widget;
    // Each function is called once, so every call site recorded in the known:: globals has run
    // before its address is used. The sum only has to be positive.
    ASSERT_GT(known_c_function(3) + widget.Resize(2), 0);  // every call site has run
    // This list is built here, apart from the process-wide one that CreateOstrelModulesList makes.
    TOstrelModulesList list;
    // A call's line is exact; a function's first byte is of its first line
    // or, with the optimiser, of a line before its first call.
    const struct {
        // Each case holds the address to look up, the expected "class|procedure" text, and the
        // inclusive range its line may fall in. A call site has equal bounds because its line is
        // exact.
        std::uintptr_t address;
        const char* where;
        int firstLine, lastLine;
    } cases[] = {
        {Address(&known::TWidget::Paint), "known::TWidget|Paint", known::kPaintLine, known::kPaintCallLine},
        {known::g_paintCall - 1, "known::TWidget|Paint", known::kPaintCallLine, known::kPaintCallLine},
        {MethodAddress(&known::TWidget::Resize), "known::TWidget|Resize", known::kResizeLine, known::kResizeCallLine},
        {known::g_resizeCall - 1, "known::TWidget|Resize", known::kResizeCallLine, known::kResizeCallLine},
        {Address(&known::Plain), "known|Plain", known::kPlainLine, known::kPlainCallLine},
        {known::g_plainCall - 1, "known|Plain", known::kPlainCallLine, known::kPlainCallLine},
        {Address(&known_c_function), "|known_c_function", kKnownCLine, kKnownCLine},
    };
    std::string addresses;
    // addr2line takes hex addresses as arguments and answers one line per address in order, so
    // output line i belongs to case i.
    for (const auto& c : cases) addresses += " " + IntToHex(c.address, 1);
    // The same lines as addr2line reads from the DWARF data, where it is installed.
    const test::TChildResult peer = test::RunChild("/bin/sh", {.args = {"-c", "addr2line -e '" + ExeName() + "'" + addresses}});
    // The child must succeed only when addr2line is installed. Otherwise its failure just skips
    // the comparison further down.
    if (FileExists("/usr/bin/addr2line")) {
        ASSERT_EQ(peer.status, 0) << peer.err;
    }
    const std::vector<std::string> peerLines = SplitString(peer.out, '\n');
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Each lookup goes through the container the build step placed in the program, not through
        // DWARF.
        const TOstrelDebugInfo info = list.GetAddressInfo(c.address);
        // The line is taken from the result itself here; the two checks that follow keep it within
        // its bounds.
        EXPECT_EQ(Where(info), "4 KnownFunctions.cpp:" + std::to_string(info.Line) + " " + c.where) << c.where;
        EXPECT_GE(info.Line, c.firstLine) << c.where;
        EXPECT_LE(info.Line, c.lastLine) << c.where;
        // peerLines can be shorter than the cases if addr2line printed less, so the index is
        // checked before use.
        if (peer.status == 0 && i < peerLines.size()) {
            // Keeps the text before the first space (addr2line may add a discriminator note), then
            // drops the directories. When the line has no slash, rfind gives npos and npos + 1
            // wraps to 0, so the whole text is kept.
            EXPECT_EQ(peerLines[i].substr(0, peerLines[i].find(' ')).substr(peerLines[i].rfind('/') + 1),
                      "KnownFunctions.cpp:" + std::to_string(info.Line))
                << c.where;
        }
        // The result reports the exact address asked for, not the start of the function.
        EXPECT_EQ(info.Address, c.address);
        ASSERT_TRUE(info.Module);
        // Every case lies in the test program itself, so the record must be the executable's.
        EXPECT_EQ(info.Module->Image.Path, ExeName());
    }
    // No module holds the stack.
    int local = 0;
    // A stack variable lies in no loaded image, so the lookup yields ekNoModule and no record.
    const TOstrelDebugInfo none = list.GetAddressInfo(Address(&local));
    EXPECT_EQ(none.EntryKind, ekNoModule);
    EXPECT_FALSE(none.Module);
}

TEST(AddressInfo, TheProgramCarriesItsContainerAtFixedAddresses) {
    TOstrelModulesList list;
    // LoggerModuleHandle identifies the module the logger is linked into, which here is the test
    // program.
    const std::shared_ptr<TOstrelModuleInfo> own = list.FindModuleInfo(LoggerModuleHandle());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Image.Path, ExeName());
    EXPECT_EQ(own->ModuleKind, mkProgram);
    const TElfFile file(ExeName());
    // ET_EXEC is linked at fixed addresses, so the handle equals the lowest load address in the
    // file and the bias is zero.
    EXPECT_EQ(file.Type(), ET_EXEC);  // linked at fixed addresses
    EXPECT_EQ(own->Handle(), file.LowestLoadAddress());
    EXPECT_EQ(own->Image.Bias, 0);
    EXPECT_TRUE(own->HasDebugData());
    EXPECT_FALSE(own->UnitIndex.empty());
    EXPECT_EQ(own->DebugVersion, 454);
    EXPECT_GT(own->BuildDate, 45000.0);  // a day of this century
    // The program carries the section container, not the older appended trailer, so only the newer
    // check accepts it.
    EXPECT_TRUE(IsOstrelLogModule(own->Handle()));
    EXPECT_FALSE(IsOstrelLogModule_Old(own->Handle()));
    // FileSize is held in 32 bits, so the real size is narrowed the same way before comparing.
    EXPECT_EQ(own->FileSize, static_cast<std::uint32_t>(FileSize(ExeName())));
    // The build step wrote the default options.
    TOwned<TOstrelModuleOptions> defaults(Create<TOstrelModuleOptions>("", false));
    // Default options built here must serialise to the same bytes as those the build step stored.
    EXPECT_EQ(OptionsStream(*own->Options), OptionsStream(*defaults));
    // The symbol block names every function.
    EXPECT_EQ(list.FindProcedureAddress("known::TWidget::Paint"), Address(&known::TWidget::Paint));
    EXPECT_EQ(list.FindProcedureAddress("known_c_function"), Address(&known_c_function));
    // Names match case-sensitively: "paint" gives 0, and so does an empty name.
    EXPECT_EQ(list.FindProcedureAddress("known::TWidget::paint"), 0u);
    EXPECT_EQ(list.FindProcedureAddress(""), 0u);

    // The process-wide list, as the logger's start-up makes it.
    EXPECT_EQ(GetAddressInfo(Address(&known::Plain)).EntryKind, ekNoModule);
    // The free lookups use the process-wide list. Before CreateOstrelModulesList they find nothing
    // (ekNoModule, address 0); after it they resolve; DestroyOstrelModulesList resets the list
    // pointer to null.
    EXPECT_EQ(FindProcedureAddress("known::Plain"), 0u);
    CreateOstrelModulesList();
    EXPECT_EQ(GetAddressInfo(Address(&known::Plain)).ProcedureName, "Plain");
    EXPECT_EQ(FindProcedureAddress("known::Plain"), Address(&known::Plain));
    DestroyOstrelModulesList();
    EXPECT_EQ(OstrelModulesList(), nullptr);
}

TEST(AddressInfo, TheDebugDataIsReadAtTheFirstLookupOnly) {
    TOstrelModulesList list;
    const std::shared_ptr<TOstrelModuleInfo> own = list.FindModuleInfo(LoggerModuleHandle());
    ASSERT_TRUE(own);
    // Made: the options and the container's head, not the line tables.
    EXPECT_TRUE(own->CarriesDebugData);
    // Making the record reads only the container's head, so DebugData and UnitIndex stay empty
    // until a lookup needs them.
    EXPECT_FALSE(own->DebugDataLoaded());
    EXPECT_TRUE(own->DebugData.empty());
    EXPECT_TRUE(own->UnitIndex.empty());
    EXPECT_EQ(own->DebugVersion, 454);
    // The first lookup that lands in this module loads the line tables, after which both are
    // filled.
    const TOstrelDebugInfo info = list.GetAddressInfo(Address(&known::Plain));
    EXPECT_EQ(info.EntryKind, ekLineInfo);
    EXPECT_EQ(info.ProcedureName, "Plain");
    EXPECT_TRUE(own->DebugDataLoaded());
    EXPECT_FALSE(own->DebugData.empty());
    EXPECT_FALSE(own->UnitIndex.empty());
}

TEST(ModulesList, ALoadedLibraryIsListedWithItsKindAndExports) {
    TOstrelModulesList list;
    // Index 0 is the program, which fits the ascending handle order checked below.
    EXPECT_EQ(list.Get(0)->ModuleKind, mkProgram);
    EXPECT_EQ(Named(list, TEST_LIBRARY), nullptr);
    TOstrelDebugInfo held;
    {
        TLibrary library(TEST_LIBRARY);
        ASSERT_NE(library.handle, nullptr);
        // The second name is the mangled form of a C++ method, since dlsym takes names as they
        // stand in the symbol table.
        const std::uintptr_t function = library.Symbol("exception_log_test_function");
        const std::uintptr_t area = library.Symbol("_ZN7libtest6TShape4AreaEii");
        ASSERT_NE(function, 0u);
        ASSERT_NE(area, 0u);

        // A refresh lists it, to be completed when asked for.
        list.RefreshModulesList();
        // A refresh adds a new module as mkUnknown with no exports. Both are filled in only when a
        // lookup reaches the record.
        std::shared_ptr<TOstrelModuleInfo> made = Named(list, TEST_LIBRARY);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->ModuleKind, mkUnknown);
        EXPECT_TRUE(made->Functions.Empty());
        const auto modules = list.Modules();
        // Records are kept in strictly ascending handle order.
        for (std::size_t i = 1; i < modules.size(); ++i) EXPECT_LT(modules[i - 1]->Handle(), modules[i]->Handle());

        // held outlives the library's scope and shares its record, which is inspected after the
        // unload.
        held = list.GetAddressInfo(function);
        EXPECT_EQ(Where(held), "2 :0 |exception_log_test_function");
        ASSERT_TRUE(held.Module);
        const std::shared_ptr<TOstrelModuleInfo> record = Named(list, TEST_LIBRARY);
        // The lookup hands back the same shared record the list holds, so the completion it did is
        // visible through Named.
        EXPECT_EQ(record.get(), held.Module.get());
        EXPECT_EQ(record->ModuleKind, mkLibrary);
        EXPECT_FALSE(record->HasDebugData());
        // The version reads 454 even though the library carries no debug data, while BuildDate
        // stays 0.0.
        EXPECT_EQ(record->DebugVersion, 454);
        EXPECT_EQ(record->BuildDate, 0.0);
        // Exactly two exports are read: the C function and the C++ method looked up above.
        EXPECT_EQ(record->Functions.Count(), 2);
        // A shared library is loaded away from its link address, so its bias is non-zero.
        EXPECT_FALSE(record->Image.Bias == 0);
        EXPECT_FALSE(IsOstrelLogModule(record->Handle()));
        EXPECT_FALSE(IsOstrelLogModule_Old(record->Handle()));

        // One byte past the start still names the method. The kind is 3 because the demangled name
        // yields a class.
        EXPECT_EQ(Where(list.GetAddressInfo(area + 1)), "3 :0 libtest::TShape|Area");
        // The symbol's size is exact: its end is no longer the function.
        const TOstrelFunctionInfo* entry = record->Functions.FindExportedFunction(area);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->ExactSize);
        // With ExactSize, the function covers Size bytes from its start: area + Size - 1 still
        // names it, area + Size does not.
        EXPECT_EQ(Where(list.GetAddressInfo(area + entry->Size - 1)), "3 :0 libtest::TShape|Area");
        EXPECT_NE(list.GetAddressInfo(area + entry->Size).ProcedureName, "Area");
        // libc is a library too.
        const std::uintptr_t libc = reinterpret_cast<std::uintptr_t>(::dlsym(RTLD_DEFAULT, "strlen"));
        // libc is found through strlen's address, and the lookup completes its record to
        // mkLibrary.
        ASSERT_TRUE(list.FindModuleInfoOfAddress(libc));
        EXPECT_EQ(list.FindModuleInfoOfAddress(libc)->ModuleKind, mkLibrary);
    }
    // Unloaded: the refresh drops the record and marks it; who holds it keeps it.
    list.RefreshModulesList();
    // The refresh after dlclose removes the record from the list and sets Unloaded on it.
    // held.Module shares ownership, so its path and two exports stay readable.
    EXPECT_EQ(Named(list, TEST_LIBRARY), nullptr);
    EXPECT_TRUE(held.Module->Unloaded);
    EXPECT_EQ(held.Module->Image.Path, TEST_LIBRARY);
    EXPECT_EQ(held.Module->Functions.Count(), 2);
}

// Start-up lists every module but reads only the logger's own one; a lookup
// completes the module it finds.
TEST(ModulesList, StartUpReadsOnlyTheLoggersOwnModule) {
    TOstrelModulesList list;
    std::size_t named = 0;
    // Loaded modules without a path get no record, so the list size equals the count of named
    // ones.
    for (const TLoadedModule& m : LoadedModules()) named += m.Path.empty() ? 0 : 1;
    const auto modules = list.Modules();
    EXPECT_EQ(modules.size(), named);
    for (const auto& m : modules) {
        // At start-up only the logger's own module is read and given a kind; every other module
        // stays mkUnknown.
        if (m->Handle() == LoggerModuleHandle())
            EXPECT_EQ(m->ModuleKind, mkProgram);
        else
            EXPECT_EQ(m->ModuleKind, mkUnknown) << m->Image.Path;
    }
    const std::uintptr_t libc = reinterpret_cast<std::uintptr_t>(::dlsym(RTLD_DEFAULT, "fopen"));
    // Finding the module of an address completes it to mkLibrary without adding records, so the
    // size is unchanged.
    const std::shared_ptr<TOstrelModuleInfo> found = list.FindModuleInfoOfAddress(libc);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ModuleKind, mkLibrary);
    EXPECT_EQ(list.Modules().size(), named);
}

// Start-up reads no module's exports: a lookup that falls back on them reads
// those of its module, once.
TEST(ModulesList, ExportsAreReadAtTheFirstLookupThatNeedsThem) {
    TLibrary library(TEST_LIBRARY);
    ASSERT_NE(library.handle, nullptr);
    const std::uintptr_t function = library.Symbol("exception_log_test_function");
    TOstrelModulesList list;
    // Finding the record gives its kind but leaves the exports unread.
    const std::shared_ptr<TOstrelModuleInfo> record = list.FindModuleInfoOfAddress(function);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ModuleKind, mkLibrary);
    EXPECT_TRUE(record->Functions.Empty());
    // The lookup falls back on exports and reads them. The second lookup leaves the count at 2
    // instead of reading them again.
    EXPECT_EQ(Where(list.GetAddressInfo(function)), "2 :0 |exception_log_test_function");
    EXPECT_EQ(record->Functions.Count(), 2);
    EXPECT_EQ(Where(list.GetAddressInfo(function)), "2 :0 |exception_log_test_function");
    EXPECT_EQ(record->Functions.Count(), 2);
}

TEST(ModulesList, ALibraryBuiltWithTheStepHasLinesAtItsLoadAddress) {
    TLibrary library(DEBUG_LIBRARY);
    ASSERT_NE(library.handle, nullptr);
    const std::uintptr_t function = library.Symbol("debuginfo_library_function");
    // The library reports the source line of its own function; calling it gives the line the
    // container must hold.
    const auto line = reinterpret_cast<int (*)()>(library.Symbol("debuginfo_library_function_line"));
    ASSERT_NE(line, nullptr);
    TOstrelModulesList list;
    const TOstrelDebugInfo info = list.GetAddressInfo(function);
    // The container's offsets are resolved against the load address: the bias is non-zero, yet the
    // line matches.
    EXPECT_EQ(Where(info), "4 DebugInfoLibrary.cpp:" + std::to_string(line()) + " |debuginfo_library_function");
    ASSERT_TRUE(info.Module);
    EXPECT_EQ(info.Module->ModuleKind, mkLibrary);
    EXPECT_NE(info.Module->Image.Bias, 0);
    EXPECT_TRUE(IsOstrelLogModule(info.Module->Handle()));
}

TEST(ModulesList, TheOlderTrailerAppendedToALibraryIsRead) {
    test::TempDir dir("trailer");
    // A unit over the exported function, from the file's own symbol.
    std::uint64_t value = 0, size = 0;
    // The dynamic symbol table gives the function's link-time value and size. If a name repeats,
    // the last match wins.
    for (const TElfSymbol& s : TElfFile(TEST_LIBRARY).DynamicSymbols())
        if (s.Name == "exception_log_test_function") value = s.Value, size = s.Size;
    // A size above 1 keeps function + size - 1 apart from function, so the two line entries can be
    // told apart.
    ASSERT_GT(size, 1u);
    // Unit and line addresses are written relative to kCodeStartOffset. With a symbol value of
    // 0x1100 and an offset of 0x1000, the unit would start at 0x100.
    const std::int64_t offset = static_cast<std::int64_t>(value) - kCodeStartOffset;
    const std::string debug = WriteDebugData({},
                                             {{"Trailer.cpp",
                                               offset,
                                               static_cast<std::int64_t>(size),
                                               {{offset, 77, "TTrail", "Run"}, {offset + 1, 78, "TTrail", "Run"}}}});
    TMemoryStream options;
    TOwned<TOstrelModuleOptions> stored(Create<TOstrelModuleOptions>("", false));
    stored->SetMailTo("old@example.com");
    stored->SaveToStream(options);
    // The trailer follows the unchanged library bytes. Version 454, build date 3.0 and the stored
    // mail address are what the record reports afterwards.
    const std::string path = dir.Write(
        "libtrailer.so", ReadFileBytes(TEST_LIBRARY) + BuildOstrelTrailer(454, 3.0, options.Bytes(), debug));
    TLibrary library(path);
    ASSERT_NE(library.handle, nullptr);
    const std::uintptr_t function = library.Symbol("exception_log_test_function");
    TOstrelModulesList list;
    EXPECT_EQ(Where(list.GetAddressInfo(function)), "4 Trailer.cpp:77 TTrail|Run");
    EXPECT_EQ(Where(list.GetAddressInfo(function + size - 1)), "4 Trailer.cpp:78 TTrail|Run");
    const std::shared_ptr<TOstrelModuleInfo> record = list.FindModuleInfoOfAddress(function);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->BuildDate, 3.0);
    EXPECT_EQ(record->Options->MailTo(), "old@example.com");
    // The module was found through the trailer, so only the older check accepts it.
    EXPECT_TRUE(IsOstrelLogModule_Old(record->Handle()));
    EXPECT_FALSE(IsOstrelLogModule(record->Handle()));
}

TEST(ModulesList, AFileReplacedSinceItWasLoadedGivesNoNames) {
    test::TempDir dir("replaced");
    // The library is loaded from a copy under its own name, so that file can be replaced without
    // touching DEBUG_LIBRARY.
    const std::string path = test::CopyProgram(DEBUG_LIBRARY, dir.path(), "libreplaced.so");
    TLibrary library(path);
    ASSERT_NE(library.handle, nullptr);
    const std::uintptr_t function = library.Symbol("debuginfo_library_function");
    // Another build under the same name; the loaded image stays the old one.
    const std::string other = test::CopyProgram(TEST_LIBRARY, dir.path(), "libother.so");
    // Renaming another build over the path leaves the mapped image as loaded, but changes the file
    // on disk. The lookup then uses neither container nor exports: "1 :0 |" with a bare mkLibrary
    // record.
    ASSERT_TRUE(RenameFile(other, path));
    TOstrelModulesList list;
    const TOstrelDebugInfo info = list.GetAddressInfo(function);
    EXPECT_EQ(Where(info), "1 :0 |");
    ASSERT_TRUE(info.Module);
    EXPECT_FALSE(info.Module->HasDebugData());
    EXPECT_TRUE(info.Module->Functions.Empty());
    EXPECT_EQ(info.Module->ModuleKind, mkLibrary);
}

TEST(ModulesList, ADamagedContainerIsSetAsideWithAWarning) {
    test::TempDir dir("damaged");
    std::string bytes = ReadFileBytes(DEBUG_LIBRARY);
    const TElfFile file(DEBUG_LIBRARY);
    const TElfSection* section = file.FindSection(kOstrelSectionName);
    ASSERT_NE(section, nullptr);
    // XOR with 0x5A flips bits in bytes 20 to 59 of the container, stopping early if the section
    // is shorter.
    for (std::uint64_t i = 20; i < 60 && i < section->Size; ++i) bytes[section->Offset + i] ^= 0x5A;
    const std::string path = dir.Write("libdamaged.so", bytes);
    ::chmod(path.c_str(), 0755);
    TLibrary library(path);
    ASSERT_NE(library.handle, nullptr);
    // Earlier warnings are cleared, so the checks below see only what this lookup reported.
    ClearWarning();
    TOstrelModulesList list;
    const TOstrelDebugInfo info = list.GetAddressInfo(library.Symbol("debuginfo_library_function"));
    // The exports stand in.
    EXPECT_EQ(Where(info), "2 :0 |debuginfo_library_function");
    // The warning carries eeLogError, the quoted file path and the word "damaged".
    EXPECT_EQ(LastWarningCode(), eeLogError);
    EXPECT_NE(LastWarningMessage().find("\"" + path + "\""), std::string::npos) << LastWarningMessage();
    EXPECT_NE(LastWarningMessage().find("damaged"), std::string::npos) << LastWarningMessage();
    ClearWarning();
}

// A container larger than what start-up inflates of it: the options are
// read from its head when the module's record is made, the line tables at
// the first lookup, which names unit, class, procedure and line, or finds
// the damage past the head and lets the exports stand in, with a warning.
TEST(ModulesList, ALargeContainerIsReadInPartAndCheckedWholeAtTheFirstLookup) {
    std::uint64_t value = 0, size = 0;
    for (const TElfSymbol& s : TElfFile(DEBUG_LIBRARY).DynamicSymbols())
        if (s.Name == "debuginfo_library_function") value = s.Value, size = s.Size;
    ASSERT_GT(size, 1u);
    const std::int64_t offset = static_cast<std::int64_t>(value) - kCodeStartOffset;
    // The function's unit, then many of names that do not shrink much, far
    // past the library's code.
    std::vector<TDebugUnit> units = {{"Large.cpp", offset, static_cast<std::int64_t>(size), {{offset, 77, "TLarge", "Run"}}}};
    // The fixed seed makes the names, and so the compressed size, the same on every run.
    std::mt19937 random(11);
    for (int i = 0; i < 6000; ++i) {
        std::string name;
        // Twenty-four random letters per name keep the data from shrinking much when compressed.
        for (int k = 0; k < 24; ++k) name += static_cast<char>('a' + random() % 26);
        // Units start at 1 << 30, 16 bytes apart, far past the library's code, so only the first
        // unit covers a real function. For i = 2 a unit covers 1073741856 to 1073741871.
        const std::int64_t start = (std::int64_t{1} << 30) + i * 16;
        units.push_back({name + ".cpp", start, 16, {{start, i + 1, "", name}}});
    }
    const std::string debug = WriteDebugData({}, units);
    TOwned<TOstrelModuleOptions> stored(Create<TOstrelModuleOptions>("", false));
    stored->SetMailTo("large@example.com");
    const std::string options = OptionsStream(*stored);
    // The container is built from version, build date, options and debug data, and later replaces
    // the library's own.
    const std::string whole = BuildOstrelSection(454, 5.0, options, debug);
    // Twice what start-up inflates of a container, and more.
    ASSERT_GT(whole.size(), std::size_t{128} << 10);
    // Only the last 6 bytes are flipped, past the head that record creation reads, so the damage
    // shows only when the whole container is checked.
    std::string badEnd = whole;
    for (std::size_t i = badEnd.size() - 6; i < badEnd.size(); ++i) badEnd[i] ^= 0x5A;
    // A length that announces more debug data than the payload holds.
    std::string announced = options;
    // The length is written as 4 raw bytes in host byte order, 1000 more than the data behind it:
    // 300000 bytes of data would be announced as 301000.
    const std::int32_t tooLong = static_cast<std::int32_t>(debug.size() + 1000);
    announced.append(reinterpret_cast<const char*>(&tooLong), 4);
    announced += debug;
    // The whole payload, including the false length, goes in as the options argument, with empty
    // debug data.
    const std::string badLength = BuildOstrelSection(454, 5.0, announced, "");

    const struct {
        const char* name;
        // This refers to one of the strings above, which live until the loop ends.
        const std::string& section;
        const char* where;    // at the first lookup
        const char* damage;   // in its warning; "" for none
    } cases[] = {
        {"libwhole.so", whole, "4 Large.cpp:77 TLarge|Run", ""},
        {"libbadend.so", badEnd, "2 :0 |debuginfo_library_function", "damaged"},
        {"libbadlength.so", badLength, "2 :0 |debuginfo_library_function", "the debug data's length"},
    };
    test::TempDir dir("large");
    for (const auto& c : cases) {
        // SCOPED_TRACE tags every failure in this iteration with the library's file name.
        SCOPED_TRACE(c.name);
        const std::string path = LibraryWithContainer(dir, c.name, c.section);
        TLibrary library(path);
        ASSERT_NE(library.handle, nullptr);
        const std::uintptr_t function = library.Symbol("debuginfo_library_function");
        ClearWarning();
        // A fresh list for each case, so no record or loaded data carries over from the previous
        // library.
        TOstrelModulesList list;
        const std::shared_ptr<TOstrelModuleInfo> record = list.FindModuleInfoOfAddress(function);
        ASSERT_TRUE(record);
        // Made from the head: no damage seen yet.
        EXPECT_EQ(record->Options->MailTo(), "large@example.com");
        EXPECT_EQ(record->BuildDate, 5.0);
        EXPECT_TRUE(record->CarriesDebugData);
        EXPECT_FALSE(record->DebugDataLoaded());
        // Making the record reads only the head, so even the damaged cases have raised no warning
        // yet.
        EXPECT_EQ(LastWarningCode(), eeNone) << LastWarningMessage();

        EXPECT_EQ(Where(list.GetAddressInfo(function)), c.where);
        EXPECT_TRUE(record->DebugDataLoaded());
        // *c.damage is false only for "", which marks the undamaged case.
        if (*c.damage) {
            EXPECT_EQ(LastWarningCode(), eeLogError);
            EXPECT_NE(LastWarningMessage().find("\"" + path + "\""), std::string::npos) << LastWarningMessage();
            EXPECT_NE(LastWarningMessage().find(c.damage), std::string::npos) << LastWarningMessage();
        } else {
            EXPECT_EQ(LastWarningCode(), eeNone) << LastWarningMessage();
            // An undamaged container yields exactly the debug data it was built from.
            EXPECT_EQ(record->DebugData, debug);
        }
        ClearWarning();
    }
}

TEST(ExportNames, AreSplitIntoUnitClassAndProcedure) {
    const struct {
        const char* name;
        const char* where;
    } cases[] = {
        {"ns::TShape::Area", "3 :0 ns::TShape|Area"},
        {"std::vector<int, std::allocator<int> >::push_back", "3 :0 std::vector<int, std::allocator<int> >|push_back"},
        {"plain_c", "2 :0 |plain_c"},
        {"@Forms@TApplication@HandleException$qqrp14System@TObject", "3 Forms.pas:0 TApplication|HandleException"},
        {"@System@@LStrAddRef$qqrpv", "3 System.pas:0 |_LStrAddRef"},
        {"@Sysutils@Format$qqrx17System@AnsiStringpx14System@TVarRecxi", "3 Sysutils.pas:0 |Format"},
        {"@Unit@Proc@$xp", "3 Unit.pas:0 |Proc"},
        {"@NoDollar@Here", "1 :0 |"},
        {"Unit.Proc@8", "3 Unit.pas:0 |Proc"},
        {"Unit.Class.Proc", "3 Unit.pas:0 Class|Proc"},
        {"a.b.c.d", "1 :0 |"},
        {"@$xp", "2 :0 |_$xp"},
        {"?Decorated@@YAXXZ", "1 :0 |"},
        {"", "1 :0 |"},
    };
    for (const auto& c : cases) {
        TOstrelDebugInfo info;
        // ParseExportName fills in only what it can split. A name that fits no known form leaves
        // EntryKind at ekModule, printed as 1, with empty names. Kind 2 is a bare procedure; kind
        // 3 also has a unit or class, as "Unit.Class.Proc" gives Unit.pas, Class and Proc.
        info.EntryKind = ekModule;
        ParseExportName(c.name, info);
        EXPECT_EQ(Where(info), c.where) << c.name;
    }
}

TEST(Exports, AnExactSizeEndsBeforeItsLastByteAnEstimateWithIt) {
    TOstrelFunctionsList list;
    list.Add({"c", 300, 10, true});
    list.Add({"a", 100, 10, false});
    list.Add({"b", 200, 10, true});
    // Five entries are added but Count is 4, and 110 still resolves to "a". So the entry kept at
    // address 100 is a's 10-byte estimate.
    list.Add({"alias", 100, 4, true});  // one entry per address
    list.Add({"d", 400, 0, false});
    list.Sort();
    ASSERT_EQ(list.Count(), 4);
    // An exact size ends one byte before start + size (b covers 200 to 209). An estimate includes
    // start + size (a covers 100 to 110), and a zero estimate covers only its start (d at 400).
    // Addresses before, between or past the entries give nothing.
    const struct {
        std::uintptr_t address;
        const char* name;
    } cases[] = {
        {99, ""},   {100, "a"}, {110, "a"}, {111, ""},  {199, ""},
        {200, "b"}, {209, "b"}, {210, ""},  {300, "c"}, {309, "c"},
        {310, ""},  {400, "d"}, {401, ""},  {0, ""},    {~std::uintptr_t{0}, ""},
    };
    for (const auto& c : cases) {
        const TOstrelFunctionInfo* f = list.FindExportedFunction(c.address);
        EXPECT_EQ(f ? f->Name : "", c.name) << c.address;
    }
    // An empty list returns nullptr.
    EXPECT_EQ(TOstrelFunctionsList().FindExportedFunction(5), nullptr);
}

TEST(Exports, FunctionSizesAreEstimatedFromTheirCode) {
    const struct {
        std::vector<std::uint8_t> code;
        std::uint32_t size;
    } cases[] = {
        // push rbp ... pop rbp; ret: up to and with the pop
        {{0x55, 0x48, 0x89, 0xE5, 0xC3, 0x5D, 0xC3, 0x90}, 6},
        // push rbp ... leave; ret
        {{0x55, 0x90, 0x90, 0xC9, 0xC2, 0x08, 0x00}, 4},
        // no frame: the first return byte
        {{0x48, 0x89, 0xF8, 0xC3, 0x90}, 3},
        {{0xC3}, 0},
        // no end before the code ends
        {{0x55, 0x90, 0x90, 0x90}, 1},
        {{0x90, 0x90}, 1},
    };
    for (const auto& c : cases) {
        const auto start = reinterpret_cast<std::uintptr_t>(c.code.data());
        // The second argument is the last byte of the code, not one past it. Code that ends at
        // once gives 0; code with no end before its last byte gives 1.
        EXPECT_EQ(GetFunctionSize(start, start + c.code.size() - 1), c.size);
    }
    // Unreadable memory between 16 and 100 also counts as no end found, giving 1.
    EXPECT_EQ(GetFunctionSize(16, 100), 1u);  // nothing readable
}

TEST(ImportThunks, AreFollowedThroughTheirSlot) {
    // jmp *rel32(%rip) with its slot behind it, with and without endbr64 and bnd.
    struct alignas(8) TThunk {
        std::uint8_t code[16];
        // alignas(8) and the 16-byte code array place the slot at offset 16, right after the code.
        std::uintptr_t slot;
    };
    const std::uintptr_t target = Address(&known::Plain);
    for (const std::vector<std::uint8_t>& prefix :
         {std::vector<std::uint8_t>{}, {0xF3, 0x0F, 0x1E, 0xFA}, {0xF3, 0x0F, 0x1E, 0xFA, 0xF2}, {0xF2}}) {
        TThunk t{};
        std::memset(t.code, 0x90, sizeof t.code);
        std::copy(prefix.begin(), prefix.end(), t.code);
        t.code[prefix.size()] = 0xFF;
        t.code[prefix.size() + 1] = 0x25;
        // rel32 counts from the end of the jump: prefix, two opcode bytes and four displacement
        // bytes. With no prefix rel = 16 - 6 = 10; with the 5-byte prefix rel = 16 - 11 = 5.
        const std::int32_t rel = static_cast<std::int32_t>(offsetof(TThunk, slot) - (prefix.size() + 6));
        std::memcpy(t.code + prefix.size() + 2, &rel, 4);
        t.slot = target;
        EXPECT_EQ(FollowImportThunk(Address(t.code)), target) << prefix.size();
        // Changing the second opcode byte turns the jump into a call, which is not followed, so
        // the thunk's own address comes back.
        t.code[prefix.size() + 1] = 0x15;  // a call, not a jump
        EXPECT_EQ(FollowImportThunk(Address(t.code)), Address(t.code));
    }
    // An address that is no thunk, or that cannot be read (16), is returned unchanged.
    EXPECT_EQ(FollowImportThunk(target), target);
    EXPECT_EQ(FollowImportThunk(16), 16u);
}

TEST(Addresses, TheCodeOfAProgramBuiltWithTheStepStaysPutFromRunToRun) {
    const test::TChildResult first = test::RunChild(KNOWN_PROGRAM, {});
    const test::TChildResult second = test::RunChild(KNOWN_PROGRAM, {});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    // The first output line of each run holds the code address, which must be identical across the
    // two runs.
    const std::string code1 = first.out.substr(0, first.out.find('\n'));
    const std::string code2 = second.out.substr(0, second.out.find('\n'));
    EXPECT_EQ(code1, code2);
    EXPECT_EQ(code1.substr(0, 7), "code 0x");
    // While the stack and the heap move, where the system moves them.
    if (ReadFileBytes("/proc/sys/kernel/randomize_va_space").substr(0, 1) != "0") {
        // The remaining lines must differ only when randomize_va_space is not "0", since only then
        // does the kernel move the stack and heap between runs.
        EXPECT_NE(first.out.substr(first.out.find('\n')), second.out.substr(second.out.find('\n')));
    }
}
