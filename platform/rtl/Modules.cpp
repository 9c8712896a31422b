/*
 * Lists the loaded ELF modules through the loader's program headers, keeping each module's
 * loadable segments and note segments. Walk builds the list, and CurrentModules keeps the last
 * one, made again whenever the loader's count of loads and unloads changes. ModuleOfAddress and
 * FindLoadedModule search that kept list, and LoadedBuildId reads a module's notes from memory for
 * its build id.
 */
#include "Modules.h"

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <mutex>

#include "ElfFile.h"
#include "Memory.h"
#include "base/Files.h"

namespace menvaro {

// Each segment is checked on its own, so an address in a gap between two segments of a module is
// not inside it.
bool TLoadedModule::Contains(std::uintptr_t address) const {
    for (const TModuleSegment& s : Segments)
        if (address >= s.Start && address < s.End) return true;
    return false;
}

const TModuleSegment* TLoadedModule::CodeSegmentOf(std::uintptr_t address) const {
    for (const TModuleSegment& s : Segments)
        if (s.Executable && address >= s.Start && address < s.End) return &s;
    return nullptr;
}

namespace {

// first marks the loader's first entry, which is taken as the program; the generation is read from
// that entry.
struct TWalk {
    std::vector<TLoadedModule> modules;
    bool first = true;
    std::uint64_t generation = 0;
};

// The loader's loads and unloads so far; both only grow.
std::uint64_t GenerationOf(const dl_phdr_info* info, std::size_t size) {
    // An info too short to hold the counts gives 0, which CurrentModules treats as unknown and
    // never trusts.
    if (size < offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) return 0;
    // With 12 loads and 3 unloads this gives 15; one more unload makes it 16, so any change alters
    // the value.
    return static_cast<std::uint64_t>(info->dlpi_adds) + static_cast<std::uint64_t>(info->dlpi_subs);
}

void AddModule(TWalk& w, const dl_phdr_info* info) {
    const bool program = w.first;
    w.first = false;
    TLoadedModule m;
    m.Bias = static_cast<std::int64_t>(info->dlpi_addr);
    bool any = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const std::uintptr_t from = info->dlpi_addr + ph.p_vaddr;
        const std::uintptr_t to = from + ph.p_memsz;
        if (ph.p_type == PT_NOTE) m.Notes.push_back({from, to, true, false, false});
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
        m.Segments.push_back({from, to, (ph.p_flags & PF_R) != 0, (ph.p_flags & PF_W) != 0, (ph.p_flags & PF_X) != 0});
        // Handle is the lowest start of a loadable segment and End the highest end;
        // FindLoadedModule matches by this Handle.
        if (!any || from < m.Handle) m.Handle = from;
        if (!any || to > m.End) m.End = to;
        any = true;
    }
    // An entry without a nonempty loadable segment is dropped, but it has already used up the
    // program's place.
    if (!any) return;
    // The program comes first and has no name in the list.
    m.Path = info->dlpi_name ? info->dlpi_name : "";
    if (program) {
        m.Kind = TModuleKind::mkProgram;
        if (m.Path.empty()) m.Path = ProgramFile();
    }
    w.modules.push_back(std::move(m));
}

}  // namespace

const std::string& ProgramFile() {
    // Worked out once; an exception from ExeName leaves the name empty.
    static const std::string path = [] {
        std::string p;
        try {
            p = ExeName();
        } catch (...) {
            // Listed all the same, without a name.
        }
        // The name the system gives a file deleted or replaced since.
        constexpr std::string_view kDeleted = " (deleted)";
        // "/opt/app/run (deleted)" becomes "/opt/app/run".
        if (p.ends_with(kDeleted)) p.erase(p.size() - kDeleted.size());
        return p;
    }();
    return path;
}

namespace {

TWalk Walk() {
    TWalk walk;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t size, void* data) {
            auto& w = *static_cast<TWalk*>(data);
            // Read under the loader's lock with the list itself.
            if (w.first) w.generation = GenerationOf(info, size);
            // Nothing may leave through the loader's frames.
            try {
                // A failure such as a failed allocation loses only this module, and the walk goes
                // on.
                AddModule(w, info);
            } catch (...) {
            }
            // Returning 0 lets the walk go on to the next entry.
            return 0;
        },
        &walk);
    return walk;
}

}  // namespace

std::vector<TLoadedModule> LoadedModules() { return Walk().modules; }

std::uint64_t ModulesGeneration() {
    std::uint64_t generation = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t size, void* data) {
            *static_cast<std::uint64_t*>(data) = GenerationOf(info, size);
            // Returning 1 stops after the first entry, the one Walk also takes the generation
            // from.
            return 1;
        },
        &generation);
    return generation;
}

std::shared_ptr<const std::vector<TLoadedModule>> CurrentModules() {
    struct TKept {
        std::mutex lock;
        std::shared_ptr<const std::vector<TLoadedModule>> modules;
        std::uint64_t generation = 0;
    };
    // Never deleted, so it stays usable however late it is called.
    static TKept* kept = new TKept;
    const std::uint64_t now = ModulesGeneration();
    {
        const std::lock_guard<std::mutex> guard(kept->lock);
        // A generation of 0 is unknown, so it always leads to a new walk.
        if (kept->modules && kept->generation == now && now != 0) return kept->modules;
    }
    // The walk runs without the lock and stores the generation it read itself, so a load after the
    // check above still leaves the kept list and its generation matching.
    TWalk walk = Walk();
    auto modules = std::make_shared<const std::vector<TLoadedModule>>(std::move(walk.modules));
    const std::lock_guard<std::mutex> guard(kept->lock);
    kept->modules = modules;
    kept->generation = walk.generation;
    return modules;
}

std::uintptr_t ModuleOfAddress(std::uintptr_t address) {
    // Held for the loop: the list kept may be replaced meanwhile.
    const auto modules = CurrentModules();
    for (const TLoadedModule& m : *modules)
        if (m.Contains(address)) return m.Handle;
    return 0;
}

bool FindLoadedModule(std::uintptr_t handle, TLoadedModule& module) {
    // Held for the loop: the list kept may be replaced meanwhile.
    const auto modules = CurrentModules();
    for (const TLoadedModule& m : *modules) {
        if (m.Handle == handle) {
            module = m;
            return true;
        }
    }
    return false;
}

std::string LoadedBuildId(const TLoadedModule& module) {
    for (const TModuleSegment& n : module.Notes) {
        // Note segments are small; a size past this is no note segment.
        const std::size_t size = n.End - n.Start;
        if (size == 0 || size > 65536) continue;
        std::string notes(size, '\0');
        if (!ReadMemory(n.Start, notes.data(), size)) continue;
        // The first nonempty id of any note segment is returned; an empty string means none was
        // found.
        std::string id = BuildIdOfNotes(notes);
        if (!id.empty()) return id;
    }
    return {};
}

}  // namespace menvaro
