#pragma once
// A child process that ends with the test that started it. A test ends its
// children itself when it ends as planned; one killed (a time limit, a
// crash) runs no destructor, and a child left behind (a drag source, a
// program on its X display) would run on. The kernel ends each child when
// the test's process goes (PR_SET_PDEATHSIG, asked between fork and exec,
// and kept across exec), so no child outlives it. Spawn from the thread
// that lives as long as the test process: the kernel watches that thread.

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>

namespace desktop {

// argv[0] with a slash is run as it is, else looked up on PATH; stdin is
// /dev/null, stdout and stderr go to the files given (created, truncated).
// The child's process id, or -1.
inline pid_t spawnTied(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::string& outPath, const std::string& errPath) {
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : environment) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: only calls that are safe after a fork, until exec.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    if (argv.empty()) ::_exit(127);
    if (argv[0].find('/') != std::string::npos)
        ::execve(cargv[0], cargv.data(), cenv.data());
    else
        ::execvpe(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
}

}  // namespace desktop
