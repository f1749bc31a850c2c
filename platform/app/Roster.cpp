/*
 * Finds, starts and records programs by signature, and settles which copy of a single-launch
 * program goes on. RegisterApp and FindExecutable both name the record with SocketNameFor, so what
 * one writes the other finds. FindApp and Launch share FindExecutable, while questions about
 * running programs go to SocketTransport. Launch forks twice and learns the outcome through a
 * pipe.
 */
#include "Roster.h"

#include <Application.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Message.h>
#include <StatusText.h>
#include <Path.h>
#include <String.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "RuntimeFolder.h"
#include "SocketTransport.h"

using BPrivate::RuntimeFolder;
using BPrivate::SocketTransport;

namespace {

// The constexpr constructor lets this be set up before any code runs, so be_roster can be used
// even from other files' static constructors.
const BRoster kRoster;
const char* kRecordFolder = "owltalk/applications";

bool IsExecutableFile(const char* path)
{
	// stat() follows links, so a link to a program is accepted. The regular file test is needed
	// because folders usually have execute permission too.
	struct stat info;
	return path != nullptr && path[0] == '/' && stat(path, &info) == 0
		&& S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}


// The executable of a process, as /proc has it; false when the file has
// been removed or replaced since the process started.
bool ExecutableOf(const char* processLink, BString* path)
{
	char buffer[PATH_MAX];
	// readlink() adds no terminator, so one byte is kept free for it.
	ssize_t length = readlink(processLink, buffer, sizeof(buffer) - 1);
	if (length <= 0)
		return false;
	buffer[length] = '\0';
	// For a removed file Linux gives a path ending in " (deleted)", which normally names no file
	// and so fails here.
	if (!IsExecutableFile(buffer))
		return false;
	path->SetTo(buffer);
	return true;
}


// The folders that may hold records, the user's first.
std::vector<BString> RecordFolders()
{
	std::vector<BString> folders;
	BPath userData;
	if (find_directory(B_USER_DATA_DIRECTORY, &userData) == B_OK)
		folders.push_back(BString(userData.Path()) << "/" << kRecordFolder);

	const char* dataDirs = getenv("XDG_DATA_DIRS");
	BString list(dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs
		: "/usr/local/share:/usr/share");
	int32 start = 0;
	// "/a:b:/c" gives "/a", skips the relative "b", then finds no further colon and takes "/c" up
	// to the end at 7; start becomes 8 and the loop ends.
	while (start <= list.Length()) {
		int32 end = list.FindFirst(':', start);
		if (end < 0)
			end = list.Length();
		BString folder(list.String() + start, end - start);
		// Relative entries are ignored, as the base directory rules ask.
		if (folder.Length() > 0 && folder.String()[0] == '/')
			folders.push_back(folder << "/" << kRecordFolder);
		start = end + 1;
	}
	return folders;
}


bool ReadRecord(const BString& recordPath, BString* executable)
{
	int file = open(recordPath.String(), O_RDONLY | O_CLOEXEC);
	if (file < 0)
		return false;
	char buffer[PATH_MAX + 1];
	ssize_t length = read(file, buffer, sizeof(buffer) - 1);
	close(file);
	if (length <= 0)
		return false;
	buffer[length] = '\0';
	// Keeps the first line only. Without a line end strcspn() stops at the terminator, so such a
	// record works too.
	buffer[strcspn(buffer, "\r\n")] = '\0';
	if (!IsExecutableFile(buffer))
		return false;
	executable->SetTo(buffer);
	return true;
}


// Tries this process, then a running one, then the records. A step that yields no usable
// executable falls through to the next, so a stale record in the user's folder does not hide a
// good one further on.
status_t FindExecutable(const char* signature, BString* executable)
{
	BString name = RuntimeFolder::SocketNameFor(signature);
	// Empty for a null or empty signature.
	if (name.IsEmpty())
		return B_BAD_VALUE;

	if (be_app != nullptr && strcasecmp(be_app->Signature(), signature) == 0
		&& ExecutableOf("/proc/self/exe", executable))
		return B_OK;

	team_id team = be_roster->TeamFor(signature);
	if (team >= 0) {
		BString link;
		link << "/proc/" << static_cast<int32>(team) << "/exe";
		if (ExecutableOf(link.String(), executable))
			return B_OK;
	}

	for (const BString& folder : RecordFolders()) {
		if (ReadRecord(BString(folder) << "/" << name, executable))
			return B_OK;
	}
	return B_ENTRY_NOT_FOUND;
}


status_t MakeFolders(const BString& path)
{
	// Starts at 1 to pass over the root. "/a/b/c" makes "/a", "/a/b" and, when no slash is left,
	// the whole path. Folders that exist are left as they are, mode included.
	for (int32 slash = path.FindFirst('/', 1); ; slash = path.FindFirst('/', slash + 1)) {
		BString part(path.String(), slash < 0 ? path.Length() : slash);
		if (mkdir(part.String(), 0700) != 0 && errno != EEXIST)
			return status_from_errno(errno);
		if (slash < 0)
			return B_OK;
	}
}

} // namespace


const BRoster* be_roster = &kRoster;


bool
BRoster::IsRunning(const char* signature) const
{
	return TeamFor(signature) >= 0;
}


team_id
BRoster::TeamFor(const char* signature) const
{
	team_id team;
	// Any failure of the lookup counts as not running.
	if (SocketTransport::Default()->FindTeam(signature, &team) != B_OK)
		return -1;
	return team;
}


status_t
BRoster::FindApp(const char* signature, entry_ref* app) const
{
	if (signature == nullptr || app == nullptr)
		return B_BAD_VALUE;
	BString executable;
	status_t status = FindExecutable(signature, &executable);
	if (status != B_OK)
		return status;
	return get_ref_for_path(executable.String(), app);
}


status_t
BRoster::Launch(const char* signature, team_id* appTeam) const
{
	if (signature == nullptr)
		return B_BAD_VALUE;
	BString executable;
	status_t status = FindExecutable(signature, &executable);
	if (status != B_OK)
		return status;

	// Made before forking: after fork only async-signal-safe calls are made.
	char* const arguments[] = { const_cast<char*>(executable.String()), nullptr };
	int report[2];
	// Close-on-exec is what makes a successful exec visible: it closes the program's write end
	// without a word being written.
	if (pipe2(report, O_CLOEXEC) != 0)
		return status_from_errno(errno);

	// The program runs as a grandchild, so that it is never this process's
	// zombie. The child reports the grandchild's id; the grandchild reports
	// errno when exec fails, and its end of the pipe closes when exec works.
	pid_t child = fork();
	if (child < 0) {
		status = status_from_errno(errno);
		close(report[0]);
		close(report[1]);
		return status;
	}
	if (child == 0) {
		close(report[0]);
		pid_t program = fork();
		if (program == 0) {
			// A session of its own, so that signals from the launching terminal do not reach the
			// program.
			setsid();
			int nothing = open("/dev/null", O_RDONLY);
			if (nothing >= 0) {
				dup2(nothing, STDIN_FILENO);
				// With standard input closed beforehand, open() may return descriptor 0 itself,
				// which must then stay open.
				if (nothing != STDIN_FILENO)
					close(nothing);
			}
			execve(arguments[0], arguments, environ);
			int error = errno;
			if (write(report[1], &error, sizeof(error)) < 0) {
			}
			// _exit() skips exit handlers and the flushing of stdio buffers, both inherited from
			// the parent process.
			_exit(127);
		}
		// -1 when the second fork failed; the parent turns that into B_LAUNCH_FAILED.
		int32 id = program;
		if (write(report[1], &id, sizeof(id)) < 0) {
		}
		_exit(program > 0 ? 0 : 1);
	}

	// While this process held a write end, the second read below would never see the end of the
	// pipe.
	close(report[1]);
	int childStatus;
	// Collects the short-lived child, which exits right after its report. A signal may interrupt
	// the wait, hence the retry.
	while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
	}
	int32 program = -1;
	int error = 0;
	ssize_t got;
	while ((got = read(report[0], &program, sizeof(program))) < 0 && errno == EINTR) {
	}
	if (got == sizeof(program) && program > 0) {
		while ((got = read(report[0], &error, sizeof(error))) < 0 && errno == EINTR) {
		}
	}
	close(report[0]);

	if (program <= 0)
		return B_LAUNCH_FAILED;
	// `got` is from the second read here: 0 means the pipe closed with no error reported, a full
	// int is the errno from exec.
	if (got == sizeof(error)) {
		return status_from_errno(error);
	}
	if (appTeam != nullptr)
		*appTeam = program;
	return B_OK;
}


status_t
BRoster::RegisterApp(const char* signature, const char* executable) const
{
	BString name = RuntimeFolder::SocketNameFor(signature);
	if (name.IsEmpty())
		return B_BAD_VALUE;
	BString path;
	if (executable == nullptr) {
		if (!ExecutableOf("/proc/self/exe", &path))
			return B_ENTRY_NOT_FOUND;
	} else
		path = executable;
	// Also covers a path given by the caller, which must be absolute because a reader may have
	// another working directory.
	if (!IsExecutableFile(path.String()))
		return B_BAD_VALUE;

	BPath userData;
	status_t status = find_directory(B_USER_DATA_DIRECTORY, &userData);
	if (status != B_OK)
		return status;
	BString folder(userData.Path());
	folder << "/" << kRecordFolder;
	status = MakeFolders(folder);
	if (status != B_OK)
		return status;

	// Written aside and renamed, so a reader never sees half a record.
	BString record = BString(folder) << "/" << name;
	BString temporary = BString(record) << ".new";
	// O_TRUNC clears what an interrupted earlier run left behind; O_NOFOLLOW refuses a symbolic
	// link in this place.
	int file = open(temporary.String(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
		0644);
	if (file < 0)
		return status_from_errno(errno);
	BString line = BString(path) << "\n";
	bool written = write(file, line.String(), line.Length()) == line.Length();
	// close() stands first so that it runs even after a failed write. Its result counts, as some
	// write errors are reported only then.
	written = close(file) == 0 && written;
	if (!written || rename(temporary.String(), record.String()) != 0) {
		status = status_from_errno(errno);
		unlink(temporary.String());
		// Where errno maps to B_OK, B_IO_ERROR is returned, so a failure is not taken for success.
		return status == B_OK ? B_IO_ERROR : status;
	}
	return B_OK;
}


bool
BRoster::HandOverToRunning(const char* signature, const BMessage& message) const
{
	SocketTransport* transport = SocketTransport::Default();
	// The running copy may end between the two steps; then try again to be
	// the first.
	for (int attempt = 0; attempt < 3; attempt++) {
		// Reserving first lets the socket decide between two starts at once: one gets B_OK and
		// goes on, the other gets B_BUSY and looks for the winner.
		status_t status = transport->ReserveSignature(signature);
		if (status == B_OK)
			return false;
		if (status != B_BUSY) {
			fprintf(stderr, "BRoster: cannot tell whether %s runs already: %s\n", signature,
				status_text(status));
			// With the question unanswered the program starts anyway, rather than not at all.
			return false;
		}
		BPrivate::MessengerIdentity running;
		if (transport->FindApplication(signature, -1, &running) == B_OK) {
			if (transport->SendMessage(running, message, B_INFINITE_TIMEOUT) != B_OK)
				fprintf(stderr, "BRoster: %s runs already but did not take the message\n",
					signature);
			// True even when the message was not taken: another copy is running, so this one must
			// still give way.
			return true;
		}
	}
	return false;
}
