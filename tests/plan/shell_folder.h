// A test folder in which shell scripts run maglim-plan as a user's shell
// would: $PLAN starts it, $P is a plan that varies the count, $FAKE is a
// folder for fake programs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "maglim_command.h"
#include "test_folder.h"

extern char **environ;

// The lines of text, carriage returns and form feeds dropped.
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '\f')
            line.erase(0, 1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct ShellResult {
    std::string output;
    std::string errors;
    int status = -1;  // the script's exit status, or 128 + a signal
};

class ShellFolder : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        std::filesystem::create_directory(folder_ + "/fake");
    }
    // A gnuplot on the fakes' folder that runs body with sh.
    void fake_gnuplot(const std::string &body) const
    {
        write("fake/gnuplot", "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(
            file("fake/gnuplot"), std::filesystem::perms::owner_all);
    }
    // The folder's names, the fakes apart.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto &entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().filename() != "fake")
                all.push_back(entry.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    }

    // Runs script with sh in the folder; FAKE is the fakes' folder.
    ShellResult shell(const std::string &script) const
    {
        // Absolute paths, so that a script may change PATH (an emulator
        // is found on PATH).
        std::string plan;
        for (const char *const *word = plan_command; *word != nullptr; ++word)
            plan += (plan.empty() ? "" : " ") +
                    (std::string(*word).find('/') == std::string::npos
                         ? "$(command -v " + std::string(*word) + ")"
                         : std::string(*word));
        // A run that goes astray fails: no file past 100 MB (ulimit -f
        // counts 512-byte blocks in sh), and every process of the script
        // killed after two minutes.
        const std::string prelude =
            "ulimit -f 200000\n"
            "cd '" + folder_ + "' || exit 99\n"
            "export PLAN=\"" + plan + "\"\nexport FAKE='" + folder_ + "/fake'\n"
            "export P='--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 "
            "--exposure 1h --count 1..20'\n";
        const std::string full = prelude + script;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, file(".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, file(".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char timeout[] = "/usr/bin/timeout", limit[] = "120", sh[] = "/bin/sh",
             dash_c[] = "-c";
        char *const arguments[] = {timeout, limit, sh, dash_c,
                                   const_cast<char *>(full.c_str()), nullptr};
        pid_t pid;
        ShellResult result;
        if (posix_spawn(&pid, timeout, &actions, nullptr, arguments,
                        environ) != 0)
            return result;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status)
                                          : 128 + WTERMSIG(status);
        result.output = content(".out");
        result.errors = content(".err");
        std::filesystem::remove(file(".out"));
        std::filesystem::remove(file(".err"));
        return result;
    }
};

