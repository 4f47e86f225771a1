// The files velk-serve keeps for itself (the receipts' key, the audit log,
// its log) and the ones it trusts (the configuration, the token): made
// with explicit modes whatever the umask, never through a planted link,
// and refused when another account could read a secret or change what
// the service believes. On Windows the folders' access lists decide, and
// only the key's own list is set here (receipt.cpp).
#ifndef VELK_SERVE_PRIVATE_FILES_HPP
#define VELK_SERVE_PRIVATE_FILES_HPP

#include <optional>
#include <string>

namespace velk::serve {

// The modes of what the service creates.
constexpr unsigned kPrivateFileMode = 0600;
constexpr unsigned kLogFileMode = 0640;
constexpr unsigned kSharedFileMode = 0644;
constexpr unsigned kPrivateFolderMode = 0700;

// "0644"
std::string mode_text(unsigned mode);

// Why a secret (the key, the token) at `path` is not the service's alone:
// "the key file 'PATH' may be read by other accounts (mode 0644): chmod
// 600 it", or nothing when only its owner has any access (or it does not
// exist). `what` is "key file", "token file".
std::optional<std::string> secret_file_problem(const std::string &path, const char *what);

// Why the configuration file at `path` cannot be believed: "... may be
// changed by other accounts (mode 0666): chmod go-w it"; nothing when
// others cannot write it.
std::optional<std::string> config_file_problem(const std::string &path);

// Makes the folder of a secret file and its missing parents with mode
// 0700, and refuses one that another account may write (they could put a
// file or a link of theirs in the secret's place). Throws
// std::runtime_error naming the folder and its mode.
void prepare_private_folder(const std::string &file);

// Opens `path` for appending, creating it with `mode` (umask aside) and
// never following a link in its place; an existing file loses the bits
// beyond `mode` when the service owns it. -1 when it cannot.
int open_private_append(const std::string &path, unsigned mode);

// Writes `text` to `path` through a new `path`.new (an old one is removed
// first; a link or file planted there is never written through), then
// renames it into place. Throws std::runtime_error.
void write_private_file(const std::string &path, const std::string &text);

// The same for a file others may read (mode 0644; on Windows, the folder's
// inherited access list): the metrics for a collector. False when it
// could not be written, with `path` as it was.
bool write_shared_file(const std::string &path, const std::string &text);

// Why the folder of `file`, which the service writes to, cannot be
// trusted: "the folder 'DIR' of metrics_file may be written by other
// accounts (mode 0777): chmod go-w it". Nothing when only its owner may
// write it, or it does not exist (writing it says so). `what` names the
// setting. On Windows the folders' access lists decide: nothing.
std::optional<std::string> shared_folder_problem(const std::string &file, const char *what);

} // namespace velk::serve

#endif
