// The engine finds its books beside its own program file, else in the user's data folder or the
// installed data folder, and announces them in the uci reply.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "build_info.h"

namespace fs = std::filesystem;

namespace {

// Runs a copy of the engine that sits in AFolder (not the current folder), with the environment
// changed by AEnvironment (arguments of env), and returns the lines between the
// UCI_ShowRefutations and the Ponder option of its uci reply.
std::vector<std::string> BookLinesOfEngineIn(
    const std::string& AFolder, const std::string& AEnvironment = "") {
    fs::copy_file(KESTRUNE_BINARY, AFolder + "engine");
    std::string Command
        = "cd / && printf 'uci\\nquit\\n' | env " + AEnvironment + " '" + AFolder + "engine'";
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

// An installed engine's folder is not the user's to write: without a book beside the engine, the
// books of $XDG_DATA_HOME/kestrune (by default ~/.local/share/kestrune) are offered, then those of
// the installed data folder. The first of these folders that holds a book is the one used.
TEST(BookUciTest, BooksFromTheUsersDataFolderWhenNoneIsBesideTheEngine) {
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator(KESTRUNE_DATA_DIR, Error))
        if (Entry.path().extension() == ".bin")
            GTEST_SKIP() << "books are installed in " << KESTRUNE_DATA_DIR;
    struct TCase {
        const char* Name;
        std::vector<std::string> Files; // below the scratch folder: engine/, xdg/, home/
        const char* Environment; // {} stands for the scratch folder
        const char* Offered; // the combo's choices; empty: no book options
    };
    const TCase Cases[] = {
        {"XDG_DATA_HOME", {"xdg/kestrune/user.bin"}, "XDG_DATA_HOME={}xdg HOME={}home",
            "default user.bin var user.bin"},
        {"its default under HOME", {"home/.local/share/kestrune/home.bin"},
            "-u XDG_DATA_HOME HOME={}home", "default home.bin var home.bin"},
        {"a relative XDG_DATA_HOME is ignored", {"home/.local/share/kestrune/home.bin"},
            "XDG_DATA_HOME=xdg HOME={}home", "default home.bin var home.bin"},
        {"the engine's folder comes first",
            {"engine/own.bin", "xdg/kestrune/user.bin", "home/.local/share/kestrune/home.bin"},
            "XDG_DATA_HOME={}xdg HOME={}home", "default own.bin var own.bin"},
        {"the user's folder comes before the default under HOME",
            {"xdg/kestrune/user.bin", "home/.local/share/kestrune/home.bin"},
            "XDG_DATA_HOME={}xdg HOME={}home", "default user.bin var user.bin"},
        {"no book anywhere", {}, "XDG_DATA_HOME={}xdg HOME={}home", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Scratch = (fs::temp_directory_path() / "kestrune-data-XXXXXX").string();
        ASSERT_NE(mkdtemp(Scratch.data()), nullptr);
        Scratch += "/";
        fs::create_directories(Scratch + "engine");
        for (const std::string& File : Case.Files) {
            fs::create_directories(fs::path(Scratch + File).parent_path());
            fs::copy_file(std::string(KESTRUNE_TEST_DATA) + "/book_small.bin", Scratch + File);
        }
        std::string Environment = Case.Environment;
        for (size_t At; (At = Environment.find("{}")) != std::string::npos;)
            Environment.replace(At, 2, Scratch);
        const std::vector<std::string> Lines = BookLinesOfEngineIn(Scratch + "engine/", Environment);
        if (*Case.Offered == '\0') {
            EXPECT_TRUE(Lines.empty());
        } else {
            ASSERT_EQ(Lines.size(), 4u);
            EXPECT_EQ(Lines[1], std::string("option name Opening Book type combo ") + Case.Offered);
        }
        fs::remove_all(Scratch);
    }
}
