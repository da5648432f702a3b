#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tel {

// Replaces files so that a crash or a kill leaves the old content or the new, never a mix: the
// new content goes to a hidden file beside its target, ".<name>.XXXXXX.quintora-partial" (six
// random letters or digits; the form the host application's launch clean-up also knows), held
// locked while it is written, synced, then renamed over the target. A write cut short leaves
// that file behind: the next write of the same target removes it first, and never anything else
// (only files of that exact form that no running process holds locked).
class AtomicFileWriter
{
public:
    // Writes `data` to `path` with the permissions `mode`. False when it cannot, with the
    // previous file untouched and no temporary file left behind.
    static bool write(const std::string &path, std::string_view data, mode_t mode = 0644);
    // Whether `fileName` is the name of a temporary file of a write of `targetName`.
    static bool isTemporaryName(const std::string &fileName, const std::string &targetName);
    // Removes the leftovers of earlier writes of `path`; answers the paths it removed.
    static std::vector<std::string> removeLeftoversOf(const std::string &path);
};

} // namespace tel
