/*
 * Runs the lvman that lies beside the running lv on the given folder and waits for it to end,
 * returning quietly when it is missing, cannot start or fails.
 */
#include "manual.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

extern char** environ;

namespace lvhost {

void updateManual(const std::string& dir) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    std::string lvman = (self.parent_path() / "lvman").string();
    if (access(lvman.c_str(), X_OK) != 0) return;
    std::vector<std::string> args = {lvman, "--if-changed", "-q", "-o", dir};
    if (isatty(STDERR_FILENO)) args.push_back("--progress");
    std::vector<char*> argv;
    // These point into the strings of args, so args must not change from here until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Ctrl+C is lvman's while it builds (it keeps what it rendered): lv ignores
    // it meanwhile, as system() does, and goes on
    struct sigaction ignore = {}, oldInt, oldQuit;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t def;
    // Ignored signals stay ignored in a spawned program, so both are put back to their default for
    // lvman; otherwise Ctrl+C would not reach it.
    sigemptyset(&def);
    sigaddset(&def, SIGINT);
    sigaddset(&def, SIGQUIT);
    posix_spawnattr_setsigdefault(&at, &def);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    // A signal can interrupt the wait, which is then taken up again.
    if (posix_spawn(&pid, lvman.c_str(), nullptr, &at, argv.data(), environ) == 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    posix_spawnattr_destroy(&at);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
}

}  // namespace lvhost
