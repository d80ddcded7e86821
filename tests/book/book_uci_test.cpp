// The engine finds its books beside its own program file and announces them in the uci reply.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a copy of the engine that sits in AFolder (not the current folder) and returns the
// lines between the UCI_ShowRefutations and the Ponder option of its uci reply.
std::vector<std::string> BookLinesOfEngineIn(const std::string& AFolder) {
    fs::copy_file(KESTRUNE_BINARY, AFolder + "engine");
    std::string Command = "cd / && printf 'uci\\nquit\\n' | '" + AFolder + "engine'";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << Command;
        return {};
    }
    std::string Output;
    char Buffer[4096];
    size_t Got;
    while ((Got = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) Output.append(Buffer, Got);
    EXPECT_EQ(pclose(Pipe), 0);

    size_t First = Output.find("option name UCI_ShowRefutations type check default false\n");
    size_t Last = Output.find("option name Ponder type check default false\n");
    EXPECT_NE(First, std::string::npos) << Output;
    EXPECT_NE(Last, std::string::npos) << Output;
    std::vector<std::string> Lines;
    if (First == std::string::npos || Last == std::string::npos) return Lines;
    size_t Start = Output.find('\n', First) + 1;
    while (Start < Last) {
        size_t End = Output.find('\n', Start);
        Lines.push_back(Output.substr(Start, End - Start));
        Start = End + 1;
    }
    return Lines;
}

} // namespace

TEST(BookUciTest, BookOptionsOnlyWithBookFilesBesideTheEngine) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Files;
        std::vector<std::string> Lines;
    };
    const TCase Cases[] = {
        {"two books", {"small.bin", "edge.bin"},
            {
                "option name OwnBook type check default false",
                "option name Opening Book type combo default edge.bin var edge.bin var small.bin",
                "option name Opening Book Randomness type spin default 50 min 0 max 100",
                "option name In-Memory Opening Book type check default true",
            }},
        {"no book", {"small.txt"}, {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Folder = (fs::temp_directory_path() / "kestrune-engine-XXXXXX").string();
        ASSERT_NE(mkdtemp(Folder.data()), nullptr);
        Folder += "/";
        for (const std::string& Name : Case.Files)
            fs::copy_file(std::string(KESTRUNE_TEST_DATA) + "/book_small.bin", Folder + Name);
        EXPECT_EQ(BookLinesOfEngineIn(Folder), Case.Lines);
        fs::remove_all(Folder);
    }
}
