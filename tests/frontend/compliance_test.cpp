// The tournament manager's own UCI check of the built engine, when the manager is at hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// fastchess from PATH; else the copy in a "shared/tools" folder beside the repository, where a
// development machine may keep one; empty when neither is there.
std::filesystem::path FindTournamentManager() {
    if (const char* Path = std::getenv("PATH")) {
        std::string Folders = Path;
        size_t Start = 0;
        while (Start <= Folders.size()) {
            size_t End = Folders.find(':', Start);
            if (End == std::string::npos) End = Folders.size();
            const std::string Folder = Folders.substr(Start, End - Start);
            const std::filesystem::path Candidate
                = std::filesystem::path(Folder.empty() ? "." : Folder) / "fastchess";
            if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
            Start = End + 1;
        }
    }
    const std::filesystem::path Beside
        = std::filesystem::path(KESTRUNE_SOURCE_DIR) / ".." / "shared" / "tools" / "fastchess";
    return access(Beside.c_str(), X_OK) == 0 ? Beside : std::filesystem::path();
}

} // namespace

TEST(ComplianceTest, TheTournamentManagerAcceptsTheEngine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the check's clocks are meant for a full-speed engine";
#endif
    const std::filesystem::path Manager = FindTournamentManager();
    if (Manager.empty())
        GTEST_SKIP() << "fastchess is not on PATH (no Debian package: build it from "
                        "github.com/Disservin/fastchess and put it on PATH)";
    // The manager writes its state file into the current folder: run it in a scratch folder.
    char Template[] = "/tmp/kestrune-compliance-XXXXXX";
    const std::filesystem::path Scratch = mkdtemp(Template);
    const std::string Command = "cd '" + Scratch.string() + "' && '" + Manager.string()
        + "' --compliance '" + KESTRUNE_BINARY + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> Process(popen(Command.c_str(), "r"), pclose);
    ASSERT_NE(Process, nullptr);
    std::string Output;
    char Buffer[4096];
    while (fgets(Buffer, sizeof(Buffer), Process.get()) != nullptr) Output += Buffer;
    const int Status = pclose(Process.release());
    std::filesystem::remove_all(Scratch);
    EXPECT_EQ(Status, 0) << Output;
    EXPECT_NE(Output.find("Engine passed all compliance checks."), std::string::npos) << Output;
}
