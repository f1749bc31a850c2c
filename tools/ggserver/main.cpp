// owltalk-ggserver: the GG test server as a program, for trying OwlTalk (or
// any libgadu client) on one machine without a Gadu-Gadu account.

#include "GGAccountFile.h"
#include "GGDemo.h"

#include <GGTestServer.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

// Turns the command line into a configured GGTestServer, runs it until a signal comes and shuts it
// down in order. Control runs straight down main(): parse the options, load the account file,
// block the signals, build and fill the server, start it, print its address and wait in sigwait().
// Bad arguments or accounts end the program with 2 before a server exists; a server that cannot
// start ends it with 1.
const char kUsage[] =
	"Usage: owltalk-ggserver [--listen ADDRESS:PORT] [--accounts FILE] [--demo] [--verbose]\n"
	"\n"
	"A small Gadu-Gadu server (protocol 0x40, as libgadu 1.12.2 speaks it).\n"
	"\n"
	"  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8074; port 0 picks one)\n"
	"  --accounts FILE        accounts, presences, stored contact lists and waiting\n"
	"                         messages, one directive a line:\n"
	"                           account NUMBER PASSWORD\n"
	"                           presence NUMBER STATUS [DESCRIPTION]\n"
	"                           contact NUMBER LINE-OF-THE-STORED-CONTACT-LIST\n"
	"                           message FROM TO TEXT\n"
	"  --demo                 add contacts that come online, change status and answer;\n"
	"                         log in as 1000001 with the password \"demo\"\n"
	"  --verbose              log every packet\n"
	"\n"
	"Point libgadu at it with gg_login_params.server_addr = inet_addr(ADDRESS) and\n"
	"server_port = PORT. Stop it with Ctrl-C.\n";


bool
ParseListen(const std::string& text, std::string& address, uint16_t& port)
{
	size_t colon = text.rfind(':');
	if (colon == std::string::npos || colon == 0)
		return false;
	address = text.substr(0, colon);
	std::string portText = text.substr(colon + 1);
	char* end = nullptr;
	unsigned long value = strtoul(portText.c_str(), &end, 10);
	if (portText.empty() || *end != '\0' || value > 65535)
		return false;
	port = uint16_t(value);
	in_addr parsed;
	return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}


bool
IsLoopback(const std::string& address)
{
	in_addr parsed;
	return inet_pton(AF_INET, address.c_str(), &parsed) == 1
		&& (ntohl(parsed.s_addr) >> 24) == 127;
}

}	// namespace


int
main(int argc, char** argv)
{
	GGServerConfig config;
	config.port = 8074;
	// A long-running server keeps a modest log for nobody to read.
	config.packetLogLimit = 1000;
	std::string accountsPath;
	bool demo = false;

	// An option that needs a value but stands last fails its `i + 1 < argc` test and ends up in
	// the unknown-argument branch.
	for (int i = 1; i < argc; i++) {
		std::string argument = argv[i];
		if (argument == "--help" || argument == "-h") {
			fputs(kUsage, stdout);
			return 0;
		} else if (argument == "--listen" && i + 1 < argc) {
			if (!ParseListen(argv[++i], config.address, config.port)) {
				fprintf(stderr, "owltalk-ggserver: --listen wants IPv4-ADDRESS:PORT, not \"%s\"\n",
					argv[i]);
				return 2;
			}
		} else if (argument == "--accounts" && i + 1 < argc) {
			accountsPath = argv[++i];
		} else if (argument == "--demo") {
			demo = true;
		} else if (argument == "--verbose") {
			config.tracePackets = true;
		} else {
			fprintf(stderr, "owltalk-ggserver: unknown argument \"%s\"\n\n%s", argument.c_str(),
				kUsage);
			return 2;
		}
	}

	GGAccountFile accounts;
	if (!accountsPath.empty() && !accounts.Load(accountsPath)) {
		fprintf(stderr, "owltalk-ggserver: %s\n", accounts.ErrorText().c_str());
		return 2;
	}
	if (accountsPath.empty() && !demo) {
		fprintf(stderr, "owltalk-ggserver: no accounts; give --accounts FILE or --demo\n\n%s",
			kUsage);
		return 2;
	}

	// Signals are taken by sigwait() below, never by a handler, so every
	// thread started from here on must have them blocked.
	sigset_t signals;
	sigemptyset(&signals);
	sigaddset(&signals, SIGINT);
	sigaddset(&signals, SIGTERM);
	sigaddset(&signals, SIGHUP);
	pthread_sigmask(SIG_BLOCK, &signals, nullptr);

	GGTestServer server(config);
	server.SetLogHandler([](const std::string& line) {
		time_t now = time(nullptr);
		char stamp[16];
		strftime(stamp, sizeof(stamp), "%H:%M:%S", localtime(&now));
		fprintf(stderr, "%s %s\n", stamp, line.c_str());
	});
	// The file's accounts go in before the demo's SetUp(), which adds the user's account only if
	// there is none yet, so an account 1000001 from the file wins.
	accounts.Apply(server);
	// Declared after the server, so that it is destroyed first on each return below; the demo's
	// thread works on the server.
	std::unique_ptr<GGDemo> demoContacts;
	if (demo) {
		demoContacts = std::make_unique<GGDemo>(server);
		demoContacts->SetUp();
	}

	if (!IsLoopback(config.address)) {
		fprintf(stderr, "owltalk-ggserver: warning: listening on %s, not loopback; anyone who "
			"can reach it can log in with the accounts given (no TLS)\n", config.address.c_str());
	}
	if (!server.Start()) {
		fprintf(stderr, "owltalk-ggserver: %s\n", server.ErrorText().c_str());
		return 1;
	}
	if (demoContacts)
		demoContacts->Start();

	// Asks the server for the port, as config.port may be 0.
	printf("owltalk-ggserver: listening on %s:%u\n", config.address.c_str(), server.Port());
	if (demo) {
		printf("owltalk-ggserver: demo: log in as %u, password \"%s\"; contacts:",
			GGDemo::kUser, GGDemo::kUserPassword);
		for (const GGDemo::Contact& contact : GGDemo::kContacts)
			printf(" %u (%s)", contact.uin, contact.name);
		printf("\n");
	}
	// Into a pipe or file stdout is fully buffered, and the lines above would stay unseen while
	// sigwait() blocks.
	fflush(stdout);

	int received = 0;
	sigwait(&signals, &received);
	fprintf(stderr, "owltalk-ggserver: %s, stopping\n", strsignal(received));
	// The demo stops first, since its queued steps act on the server.
	if (demoContacts)
		demoContacts->Stop();
	server.Stop();
	return 0;
}
