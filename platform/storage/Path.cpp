/*
 * Turns names into tidy absolute path text and takes that text apart again. The string overload of
 * SetTo() does the main work: it joins path and leaf, normalizes the result and stores it. The
 * folder overload, Append() and GetParent() go through it too, so the same rules hold for their
 * results. fPath means something only while fStatus is B_OK, so the readers check the status
 * first.
 */
#include <Path.h>

#include <Directory.h>
#include <Entry.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Splits an absolute path into its components, dropping empty ones and ".".
std::vector<std::string> SplitComponents(const std::string& path, bool* hasDotDot)
{
	std::vector<std::string> components;
	*hasDotDot = false;
	size_t start = 0;
	// start may equal size() after a trailing slash; that round gives an empty component and ends
	// the loop. "/a//b/./" yields "a" and "b".
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		std::string component = path.substr(start, end - start);
		if (!component.empty() && component != ".") {
			if (component == "..")
				*hasDotDot = true;
			components.push_back(component);
		}
		start = end + 1;
	}
	return components;
}

std::string JoinComponents(const std::vector<std::string>& components, size_t count)
{
	if (count == 0)
		return "/";
	std::string path;
	for (size_t i = 0; i < count; i++) {
		path += '/';
		path += components[i];
	}
	return path;
}

status_t ResolvedPath(const std::string& path, std::string* resolved)
{
	char buffer[PATH_MAX];
	if (realpath(path.c_str(), buffer) == nullptr)
		return status_from_errno(errno);
	*resolved = buffer;
	return B_OK;
}

// Makes `path` (absolute) tidy; see the class comment for the rules.
status_t NormalizePath(const std::string& path, bool normalize, std::string* result)
{
	bool hasDotDot;
	std::vector<std::string> components = SplitComponents(path, &hasDotDot);
	if (!normalize && !hasDotDot) {
		*result = JoinComponents(components, components.size());
		return B_OK;
	}
	if (components.empty()) {
		*result = "/";
		return B_OK;
	}
	// A trailing ".." names no entry that could be kept as a leaf, so the whole path is resolved.
	if (components.back() == "..")
		return ResolvedPath(JoinComponents(components, components.size()), result);

	std::string parent;
	// Links make it wrong to cancel ".." as text, so the disk decides. With a plain folder /a, the
	// parent "/a/.." of "/a/../b" resolves to "/", and the result is "/b".
	status_t status = ResolvedPath(JoinComponents(components, components.size() - 1), &parent);
	if (status != B_OK)
		return status;
	if (parent != "/")
		parent += '/';
	*result = parent + components.back();
	return B_OK;
}

}  // namespace


BPath::BPath()
	:
	fStatus(B_NO_INIT)
{
}


BPath::BPath(const char* dir, const char* leaf, bool normalize)
	:
	fStatus(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}


BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize)
	:
	fStatus(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}


BPath::BPath(const BEntry* entry)
	:
	fStatus(B_NO_INIT)
{
	SetTo(entry);
}


BPath::BPath(const entry_ref* ref)
	:
	fStatus(B_NO_INIT)
{
	SetTo(ref);
}


BPath::BPath(const BPath& other) = default;


BPath::~BPath() = default;


BPath& BPath::operator=(const BPath& other) = default;


BPath& BPath::operator=(const char* path)
{
	// Assigning the object's own Path() works, since SetTo() copies it before clearing.
	SetTo(path);
	return *this;
}


status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/')) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}

	// Built before Unset(): `path` may point into fPath itself.
	std::string full;
	if (path[0] != '/') {
		char cwd[PATH_MAX];
		if (getcwd(cwd, sizeof(cwd)) == nullptr) {
			Unset();
			return fStatus = status_from_errno(errno);
		}
		full = cwd;
		full += '/';
	}
	full += path;
	if (leaf != nullptr && leaf[0] != '\0') {
		full += '/';
		full += leaf;
	}
	Unset();

	std::string result;
	status_t status = NormalizePath(full, normalize, &result);
	if (status != B_OK)
		return fStatus = status;
	// The limit leaves room for the terminating NUL: the longest path kept has B_PATH_NAME_LENGTH
	// - 1 characters.
	if (result.size() >= static_cast<size_t>(B_PATH_NAME_LENGTH))
		return fStatus = B_NAME_TOO_LONG;

	fPath = std::move(result);
	return fStatus = B_OK;
}


status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize)
{
	Unset();
	if (dir == nullptr || dir->InitCheck() != B_OK)
		return fStatus = B_BAD_VALUE;
	return SetTo(dir->_Path(), leaf, normalize);
}


status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	return fStatus = entry->GetPath(this);
}


status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	BEntry entry;
	status_t status = entry.SetTo(ref);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(&entry);
}


void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}


status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return B_BAD_VALUE;
	if (path == nullptr || path[0] == '\0')
		return B_OK;
	if (path[0] == '/')
		return B_BAD_VALUE;
	// SetTo() clears fPath before it can fail, so a copy is kept for the way back.
	std::string current = fPath;
	status_t status = SetTo(current.c_str(), path, normalize);
	if (status != B_OK) {
		// Leave the path as it was.
		fPath = current;
		fStatus = B_OK;
	}
	return status;
}


const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}


const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// A set path has at least the leading slash, so rfind() succeeds: in "/a/b" it gives 2 and the
	// leaf starts at 3. The pointer lasts until the path changes.
	return fPath.c_str() + fPath.rfind('/') + 1;
}


status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fPath.rfind('/');
	// For "/a" the slash is at 0 and the parent is "/"; for "/a/b" it is "/a". Being a copy, the
	// text also allows `parent` to be this object.
	std::string parentPath = slash == 0 ? std::string("/") : fPath.substr(0, slash);
	return parent->SetTo(parentPath.c_str());
}


bool BPath::operator==(const BPath& other) const
{
	// Two unset paths are equal whatever their error codes; an unset one never equals a set one.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}


bool BPath::operator==(const char* path) const
{
	if (fStatus != B_OK || path == nullptr)
		return fStatus != B_OK && path == nullptr;
	// `path` is compared as given, not tidied first: "/a/" differs from a BPath holding "/a".
	return fPath == path;
}
