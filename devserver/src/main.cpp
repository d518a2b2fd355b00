/*
 * Starts a local server from the command line, or runs one admin command on the same data
 * directory. main parses the options, creates and resolves the directory, then hands over to the
 * admin command or to serve. serve prepares the database and demo account, binds, prints the
 * address and password, and blocks until a signal arrives or the lifetime runs out. Within this
 * file, exit code 2 means bad usage and 1 a failure at run time.
 */
#include "accounts.h"
#include "admin.h"
#include "db.h"
#include "schema.h"
#include "seed.h"
#include "server.h"

#include <openssl/rand.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <thread>

namespace {

std::string random_password()
{
    // No look-alike characters: the password is read off a terminal.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRSTUVWXYZ23456789";
    unsigned char raw[12];
    RAND_bytes(raw, sizeof raw);
    std::string pw;
    // sizeof counts the terminating NUL, hence the minus one; a byte of 200 picks index 200 % 54 =
    // 38.
    for (unsigned char c : raw)
        pw.push_back(alphabet[c % (sizeof alphabet - 1)]);
    return pw;
}

// Creates missing parents in turn: /a/b leads to mkdir of /a, then of /a/b. An entry that exists
// counts as done and keeps its mode. On failure errno is left for the caller to print.
bool make_dir(const std::string& path)
{
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

int serve(const std::string& data_dir, int port, std::string demo_password, long lifetime)
{
    // A client that hangs up while TLS data is written must not end the server.
    signal(SIGPIPE, SIG_IGN);
    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before the watcher starts: threads inherit this mask, and an unblocked SIGTERM
    // would end the process instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    {
        Db db(data_dir + "/devserver.sqlite");
        create_schema(db);
        if (demo_password.empty())
            demo_password = random_password();
        // When nothing was seeded, the demo account gets this run's password, so the one printed
        // below is valid.
        if (!seed_demo(db, demo_password))
            set_password(db, find_account_by_userid(db, demo_userid)->id, demo_password);
    }

    DevServer server(ServerOptions{data_dir, port});
    const int bound = server.bind();
    if (bound <= 0) {
        std::cerr << "tevano-devserver: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "listening on " << server.origin() << "\n"
              << "ca " << data_dir << "/ca.pem\n"
              << "demo id " << demo_userid << " password " << demo_password << std::endl;

    std::thread watcher([&] {
        if (lifetime > 0) {
            timespec timeout{lifetime, 0};
            // The result is ignored because a signal and a timeout both lead to stop().
            sigtimedwait(&signals, nullptr, &timeout);
        } else {
            int sig = 0;
            sigwait(&signals, &sig);
        }
        server.stop();
    });
    const bool ok = server.serve();
    // serve() also returns when stop() was called; wake the watcher if it still waits.
    pthread_kill(watcher.native_handle(), SIGTERM);
    // The watcher refers to locals of this function, so it must end before they do. A SIGTERM that
    // reaches it after its wait stays blocked and does nothing.
    watcher.join();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string data_dir;
    std::string demo_password;
    int port = 0;
    long lifetime = 0;
    std::string command;
    std::vector<std::string> rest;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "tevano-devserver: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // After the command word, options belong to the command too, even --port.
        if (!command.empty()) {
            rest.push_back(a);
        } else if (a == "--data") {
            data_dir = value();
        } else if (a == "--port") {
            port = std::atoi(value().c_str());
        } else if (a == "--demo-password") {
            demo_password = value();
        } else if (a == "--lifetime") {
            lifetime = std::atol(value().c_str());
        } else if (a == "--help" || a == "-h") {
            print_admin_usage();
            return 0;
        } else if (a.rfind("--", 0) == 0) {
            std::cerr << "tevano-devserver: unknown option " << a << "\n";
            print_admin_usage();
            return 2;
        } else {
            command = a;
        }
    }
    if (data_dir.empty() || port < 0 || port > 65535) {
        print_admin_usage();
        return 2;
    }
    while (data_dir.size() > 1 && data_dir.back() == '/')
        data_dir.pop_back();
    if (!make_dir(data_dir)) {
        std::cerr << "tevano-devserver: cannot create " << data_dir << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    // Makes the path absolute and resolves links; if that fails, the path stays as given. realpath
    // allocates the result, so it is freed here.
    if (char* real = realpath(data_dir.c_str(), nullptr)) {
        data_dir = real;
        std::free(real);
    }
    if (!command.empty())
        return run_admin_command(data_dir, command, rest);
    try {
        return serve(data_dir, port, demo_password, lifetime);
    } catch (const std::exception& e) {
        std::cerr << "tevano-devserver: " << e.what() << "\n";
        return 1;
    }
}
