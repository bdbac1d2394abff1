// scripts/slurm-sweep on a Slurm cluster of one node started for the test: its own munge key,
// socket and daemon, its own slurm.conf, ports and state, so that no Slurm or munge service of
// the machine takes part. The daemons run as children of the test, end with it (also when it is
// killed) and are stopped by their process ids when it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "output/output_files.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

extern char** environ;

namespace tarven {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path golden_dir = fs::path(TARVEN_FIXTURES_DIR) / "golden";
const fs::path slurm_sweep = fs::path(TARVEN_EXAMPLES_DIR).parent_path() / "scripts" / "slurm-sweep";

std::string tail(const fs::path& file, std::size_t size = 3000) {
    const std::string text = testing::read_text(file);
    return "--- " + file.filename().string() + ":\n" +
           (text.size() > size ? text.substr(text.size() - size) : text);
}

// A port on the loopback interface that nothing listens on now.
int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(s);
    return bound ? ntohs(address.sin_port) : 0;
}

// One daemon run in the foreground, its standard output and error in `log`.
class Daemon {
public:
    Daemon(std::string name, const std::vector<std::string>& argv,
           const std::vector<std::string>& environment, const fs::path& log)
        : name_(std::move(name)), log_(log) {
        std::vector<char*> args, env;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        env.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Ends with the test even when the test is killed and cannot stop it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { stop(); }

    // Empty while it runs, else how it ended and the end of its log.
    std::string ended() {
        if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
        if (pid_ > 0) return "";
        return name_ + " is not running (wait status " + std::to_string(status_) + ")\n" + tail(log_);
    }

    // SIGTERM, and SIGKILL when it has not ended within 10 seconds.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int n = 0; n < 100; ++n) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        pid_ = 0;
    }

private:
    std::string name_;
    fs::path log_;
    pid_t pid_ = -1;
    int status_ = 0;
};

struct Shell {
    int status;
    std::string output;
};

// The cluster: munged, slurmctld and slurmd with everything they write in `dir`. Every Slurm
// command of the test runs through command(), with SLURM_CONF naming this cluster's file.
class Cluster {
public:
    explicit Cluster(const fs::path& dir) : dir_(dir), conf_(dir / "slurm.conf") {
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("SLURM_", 0) != 0) environment_.emplace_back(*e);
        }
        environment_.push_back("SLURM_CONF=" + conf_.string());
    }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;
    // Cancels what still runs, then stops the daemons, slurmd first.
    ~Cluster() {
        if (slurmctld_ && slurmctld_->ended().empty()) {
            command("scancel --user=root");
            for (int n = 0; n < 50 && !command("squeue -h").output.empty(); ++n)
                std::this_thread::sleep_for(200ms);
        }
        slurmd_.reset();
        slurmctld_.reset();
        munged_.reset();
    }

    Shell command(const std::string& line) const {
        const fs::path out = dir_ / "command.out";
        const std::string full = "cd '" + dir_.string() + "' && SLURM_CONF='" + conf_.string() + "' " + line +
                                 " > '" + out.string() + "' 2>&1 < /dev/null";
        const int raw = std::system(full.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_text(out)};
    }

    // Why this machine cannot start a cluster of its own (empty: it can).
    static std::string cannot_start() {
        if (::geteuid() != 0) return "slurmd runs jobs as their user and must be started by root";
        for (const char* program :
             {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/bin/sbatch"}) {
            if (::access(program, X_OK) != 0)
                return std::string("no ") + program + " (packages munge and slurm-wlm)";
        }
        return "";
    }

    // Starts the daemons and waits until the node is idle; empty then, else why it is not.
    std::string start() {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
        const fs::path key = dir_ / "munge.key";
        {
            std::ifstream random("/dev/urandom", std::ios::binary);
            std::string bytes(1024, '\0');
            random.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            std::ofstream(key, std::ios::binary) << bytes;
        }
        fs::permissions(key, fs::perms::owner_read, fs::perm_options::replace);
        const fs::path socket = dir_ / "munge.socket";
        munged_ = std::make_unique<Daemon>(
            "munged",
            std::vector<std::string>{"/usr/sbin/munged", "--foreground", "--force",
                                     "--socket=" + socket.string(), "--key-file=" + key.string(),
                                     "--pid-file=" + (dir_ / "munged.pid").string(),
                                     "--log-file=" + (dir_ / "munged.log").string(),
                                     "--seed-file=" + (dir_ / "munged.seed").string()},
            environment_, dir_ / "munged.log");
        if (const std::string why = wait_for([&] { return fs::exists(socket); }, *munged_); !why.empty()) {
            return "munged did not create its socket: " + why;
        }

        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        const std::string host = std::string(name).substr(0, std::string(name).find('.'));
        const int controller_port = free_port();
        int node_port = free_port();
        while (node_port == controller_port) node_port = free_port();
        if (controller_port == 0 || node_port == 0) return "found no free port on the loopback interface";
        fs::create_directories(dir_ / "state");
        fs::create_directories(dir_ / "spool");
        const std::string d = dir_.string();
        std::ofstream(conf_)
            << "ClusterName=tarventest\n"
            << "SlurmctldHost=" << host << "(127.0.0.1)\n"
            << "SlurmctldPort=" << controller_port << "\nSlurmdPort=" << node_port << "\n"
            << "SlurmUser=root\nSlurmdUser=root\n"
            << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << socket.string() << "\n"
            << "StateSaveLocation=" << d << "/state\nSlurmdSpoolDir=" << d << "/spool\n"
            << "SlurmctldPidFile=" << d << "/slurmctld.pid\nSlurmdPidFile=" << d << "/slurmd.pid\n"
            << "SlurmctldLogFile=" << d << "/slurmctld.log\nSlurmdLogFile=" << d
            << "/slurmd.log\n"
            // No cgroups: the tasks are tracked by their parent process ids.
            << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
            << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
            << "JobCompType=jobcomp/none\nMpiDefault=none\nMailProg=/bin/true\n"
            << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
            << "SchedulerType=sched/builtin\nReturnToService=2\n"
            // The node's CPUs as configured here, whatever the machine has.
            << "SlurmdParameters=config_overrides\n"
            // A job whose dependency can no longer be met ends instead of waiting.
            << "DependencyParameters=kill_invalid_depend\n"
            << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs=4 RealMemory=500 State=UNKNOWN\n"
            << "PartitionName=tarventest Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n";

        slurmctld_ = std::make_unique<Daemon>(
            "slurmctld", std::vector<std::string>{"/usr/sbin/slurmctld", "-D", "-f", conf_.string()},
            environment_, dir_ / "slurmctld.out");
        slurmd_ = std::make_unique<Daemon>(
            "slurmd", std::vector<std::string>{"/usr/sbin/slurmd", "-D", "-f", conf_.string()}, environment_,
            dir_ / "slurmd.out");
        const std::string why = wait_for([&] { return command("sinfo -h -o %T").output == "idle\n"; },
                                         *slurmctld_, slurmd_.get());
        if (!why.empty()) {
            return "the node did not become idle: " + why + "\n" + command("sinfo -N -l").output +
                   tail(dir_ / "slurmctld.log") + "\n" + tail(dir_ / "slurmd.log");
        }
        return "";
    }

    // Waits until nothing is in the queue; empty then, else why it did not end.
    std::string wait_for_jobs(std::chrono::seconds limit) {
        const auto empty = [&] {
            const Shell queue = command("squeue -h");
            return queue.status == 0 && queue.output.empty();
        };
        const std::string why = wait_for(empty, *slurmctld_, slurmd_.get(), limit);
        if (why.empty()) return "";
        return "the jobs did not end: " + why + "\n" + command("squeue").output +
               command("scontrol show job").output + tail(dir_ / "slurmctld.log");
    }

private:
    // Polls `ready` every 200 ms until it holds (empty), a daemon ends or `limit` passes.
    template <class Ready>
    std::string wait_for(Ready ready, Daemon& daemon, Daemon* other = nullptr,
                         std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (ready()) return "";
            for (Daemon* d : {&daemon, other}) {
                if (d == nullptr) continue;
                if (std::string why = d->ended(); !why.empty()) return why;
            }
            if (std::chrono::steady_clock::now() > until)
                return "not within " + std::to_string(limit.count()) + " s";
            std::this_thread::sleep_for(200ms);
        }
    }

    fs::path dir_, conf_;
    std::vector<std::string> environment_;
    std::unique_ptr<Daemon> munged_, slurmctld_, slurmd_;
};

// The script submits the bare-soil example as 7 shards and a merge; the merged files are the
// whole run's byte for byte and every task leaves its Slurm log where the script says.
TEST(Slurm, ScriptRunsTheShardsAndTheMerge) {
    if (const std::string why = Cluster::cannot_start(); !why.empty())
        GTEST_SKIP() << "no Slurm cluster of the test's own on this machine: " << why;
    const fs::path root = testing::scratch_dir("Slurm_sweep");
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    const auto whole = testing::run_tarven(deck, "", "--quiet");
    ASSERT_EQ(whole.status, 0) << whole.err;
    fs::create_directories(root / "slurm");
    Cluster cluster(root / "slurm");
    const std::string why = cluster.start();
    ASSERT_TRUE(why.empty()) << "Slurm did not start on this machine: " << why;

    const fs::path out = root / "sweep";
    const Shell submitted = cluster.command("TARVEN='" TARVEN_BINARY "' '" + slurm_sweep.string() + "' '" +
                                            deck.string() + "' '" + out.string() + "' 7");
    ASSERT_EQ(submitted.status, 0) << submitted.output;
    std::smatch job;
    ASSERT_TRUE(std::regex_search(submitted.output, job,
                                  std::regex("as job array ([0-9]+) \\(--array=1-7\\) and "
                                             "the merge as job ([0-9]+)\n")))
        << submitted.output;
    const std::string jobs = cluster.wait_for_jobs(120s);
    ASSERT_TRUE(jobs.empty()) << jobs;

    std::string logs = cluster.command("squeue --states=all -o '%.10i %.14j %.10T %r'").output;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".out") logs += tail(entry.path(), 600);
    }
    const fs::path merge_log = out / ("slurm-merge-" + job[2].str() + ".out");
    ASSERT_NE(testing::read_text(merge_log).find("Merged 3 shards of 7"), std::string::npos) << logs;
    for (int k = 1; k <= 7; ++k) {
        const fs::path log = out / ("slurm-" + job[1].str() + "_" + std::to_string(k) + ".out");
        EXPECT_TRUE(fs::exists(log)) << log;
        // The shards beyond the 3 families are empty but there.
        EXPECT_EQ(fs::exists(out / ("shard_" + std::to_string(k)) / "manifest.json"), k <= 3) << k;
    }
    const fs::path merged = out / "merged";
    for (const OutputFile& file : output_files) {
        EXPECT_EQ(testing::read_text(merged / file.name),
                  testing::read_text(golden_dir / "bare_soil" / file.name))
            << file.name;
    }
    for (const char* csv : {"results.csv", "layers.csv"}) {
        EXPECT_EQ(testing::read_text(merged / csv), testing::read_text(root / "output_dir" / csv)) << csv;
    }
    for (const auto& entry : fs::directory_iterator(merged)) EXPECT_NE(entry.path().extension(), ".partial");
}

}  // namespace
}  // namespace tarven
