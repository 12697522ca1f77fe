// The FTP session over libcurl, opened at the first connect. Every request runs through one multi
// handle, so whole requests and stepwise fetches share its one cached control connection (libcurl
// logs in again by itself when the server dropped it). libcurl changes no folder on the server
// (NOCWD): every request names its path from the root, made from the folder this layer keeps. The
// server's replies reach us through the header callback, line by line.
#define CURL_DISABLE_TYPECHECK 1
#include "platform/ftp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/constant_init.h"
#include "platform/file_system.h"
#include "platform/ftp_reply.h"
#include "platform/partial_file.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

// The libcurl entry points this file calls; the table built from this list has one member of each
// name, reached below as Curl().curl_easy_setopt and so on.
#define QM_CURL_FUNCTIONS(X)  \
  X(curl_global_init)         \
  X(curl_easy_init)           \
  X(curl_easy_cleanup)        \
  X(curl_easy_setopt)         \
  X(curl_easy_pause)          \
  X(curl_easy_strerror)       \
  X(curl_slist_append)        \
  X(curl_slist_free_all)      \
  X(curl_multi_init)          \
  X(curl_multi_cleanup)       \
  X(curl_multi_setopt)        \
  X(curl_multi_add_handle)    \
  X(curl_multi_remove_handle) \
  X(curl_multi_perform)       \
  X(curl_multi_poll)          \
  X(curl_multi_info_read)

QM_LIBRARY_TABLE(CurlFunctions, QM_CURL_FUNCTIONS)

bool ResolveAndStart(const LibraryHandle& library, CurlFunctions& table, std::string& error) {
  // The start step of gCurlLibrary: every entry point must resolve, then curl_global_init must
  // succeed, and either failure leaves its reason in error.
  if (!CurlFunctions::Resolve(library, table, error)) return false;
  if (table.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error = "libcurl could not be started";
    return false;
  }
  return true;
}

// libcurl is loaded by file name at run time; Connect calls Load first, and the other methods
// reach Curl() only once a handle exists.
QM_CONSTINIT LibraryTable<CurlFunctions> gCurlLibrary("libcurl.so.4", ResolveAndStart);

const CurlFunctions& Curl() { return gCurlLibrary.Functions(); }

// While a stepwise fetch's bytes wait for the program this long, the transfer pauses.
constexpr std::size_t kMaxPending = 64 * 1024;
// How often a whole request looks at its transfer while it waits.
constexpr int kPollMs = 100;
// How long closing waits for the server to answer QUIT.
constexpr long kQuitWaitSeconds = 2;

// Where OnData sends body bytes; RunWhole and EndDownload set it back to Discard, so a
// command-only request drops stray bytes.
enum class Sink { Discard, File, Listing, Stepwise };

// A name the server would read as more than one command, or no name at all.
bool UnsafeName(const std::string& name) {
  // The view is built with length 3 so the NUL byte is searched for too; the bare literal would
  // stop at it.
  return name.empty() || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

bool ValidHost(const std::string& host) {
  // Only letters, digits and '.', '-', '_', ':' pass, up to 255 bytes; the colon lets an IPv6
  // literal through, which Connect brackets.
  if (host.empty() || host.size() > 255) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
  });
}

// A path for a URL: every byte but the unreserved ones and "/" escaped.
std::string Escaped(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out.push_back(c);
    } else {
      // Each other byte becomes '%' and two uppercase hex digits from its high and low four bits:
      // a blank, 0x20, gives "%20".
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

// Rounds up to whole seconds, at least 1: 1500 ms gives 2, 1000 gives 1, and 0 or less gives 1.
long Seconds(int32_t ms) { return std::max<long>(1, (static_cast<long>(ms) + 999) / 1000); }

}  // namespace

// Every libcurl callback receives the address of this State as its user pointer and works on these
// fields.
struct FtpConnection::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::string base;  // "ftp://host:port/"
  std::string user, password;
  FtpTimeouts timeouts;
  // "/" until a 257 reply names another folder, and again after Close.
  std::string folder = "/";

  FtpReplyReader replies;
  std::string failure;  // what failed, when no reply of the server's says it
  // Filled from a 257 reply; Connect and ChangeFolder clear it before their request, so empty
  // afterwards means no such reply came.
  std::string reportedFolder;
  bool transferAccepted = false;  // the server opened the data transfer (125 or 150)

  Sink sink = Sink::Discard;
  // These three point at locals of the method running the request and are set only around its
  // RunWhole call.
  PartialFile* file = nullptr;
  FtpListingReader* listing = nullptr;
  OpenFile* upload = nullptr;
  bool localWriteFailed = false;

  // The stepwise fetch.
  bool running = false;
  // Set by CollectEnd once the multi handle reports this easy handle finished, with libcurl's
  // result code.
  bool done = false;
  CURLcode result = CURLE_OK;
  bool paused = false;
  // Bytes before pendingAt were already copied out by Step; the rest wait to be handed out.
  std::string pending;
  std::size_t pendingAt = 0;

  std::size_t PendingBytes() const { return pending.size() - pendingAt; }
};

namespace {

using State = FtpConnection::State;

// Every line is accepted, since a count other than the bytes given would make libcurl fail the
// transfer; the code is read only when Feed returns true.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<State*>(user);
  const size_t bytes = size * count;
  if (!state.replies.Feed(std::string_view(data, bytes))) return bytes;
  const int code = state.replies.Code();
  // 125 and 150 open a data transfer, which StartDownload waits for; 257 is the reply that names a
  // folder.
  if (code == 125 || code == 150) state.transferAccepted = true;
  if (code == 257) FolderOfReply(state.replies.Text(), state.reportedFolder);
  return bytes;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<State*>(user);
  const size_t bytes = size * count;
  const std::string_view piece(data, bytes);
  switch (state.sink) {
    case Sink::Discard:
      return bytes;
    case Sink::File:
      if (state.file->Write(piece)) return bytes;
      state.localWriteFailed = true;
      state.failure = "the local file could not be written";
      // Returning fewer bytes than given makes libcurl end the transfer with an error; the text is
      // set first so NoteFailure keeps it.
      return 0;
    case Sink::Listing:
      if (state.listing->Feed(piece)) return bytes;
      state.failure = "the folder listing is too long";
      return 0;
    case Sink::Stepwise:
      // With 64 KiB or more unread, the chunk is refused with a pause; libcurl hands the same
      // bytes again after Step resumes, so they are not appended here.
      if (state.PendingBytes() >= kMaxPending) {
        state.paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      // Once every byte was handed out, the buffer starts again at zero instead of keeping the
      // consumed prefix.
      if (state.pendingAt == state.pending.size()) {
        state.pending.clear();
        state.pendingAt = 0;
      }
      state.pending.append(piece);
      return bytes;
  }
  return 0;
}

size_t OnUploadRead(char* buffer, size_t size, size_t count, void* user) {
  auto& state = *static_cast<State*>(user);
  // A read of 0 tells libcurl the upload is complete; a negative one aborts it after the failure
  // text is set.
  const int64_t got = state.upload->Read(buffer, size * count);
  if (got < 0) {
    state.failure = "the local file could not be read";
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(got);
}

// Options that stay for the whole session, set once by Connect; Prepare sets the per-request ones.
void SetCommonOptions(State& state) {
  const CurlFunctions& curl = Curl();
  CURL* easy = state.easy;
  curl.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  curl.curl_easy_setopt(easy, CURLOPT_USERNAME, state.user.c_str());
  curl.curl_easy_setopt(easy, CURLOPT_PASSWORD, state.password.c_str());
  curl.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl.curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
  curl.curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  curl.curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnUploadRead);
  curl.curl_easy_setopt(easy, CURLOPT_READDATA, &state);
  curl.curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // Passive only, and the data connection always goes to the server's own address, whatever
  // address a PASV reply names.
  curl.curl_easy_setopt(easy, CURLOPT_FTPPORT, static_cast<char*>(nullptr));
  curl.curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
  curl.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(state.timeouts.connectMs));
  // This timeout is counted in seconds, hence Seconds; the accept timeout below takes
  // milliseconds.
  curl.curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(state.timeouts.replyMs));
  curl.curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(state.timeouts.replyMs));
}

// A whole request: no data is stalled for longer than the reply timeout.
void SetWholeRequestSpeedLimit(State& state, bool on) {
  // libcurl aborts when under 1 byte per second moves for the reply timeout's seconds; zeros
  // switch the check off.
  Curl().curl_easy_setopt(state.easy, CURLOPT_LOW_SPEED_LIMIT, on ? 1L : 0L);
  Curl().curl_easy_setopt(state.easy, CURLOPT_LOW_SPEED_TIME, on ? Seconds(state.timeouts.replyMs) : 0L);
}

// Sets up the next request: its URL, whether it moves data, the commands sent before it.
void Prepare(State& state, const std::string& url, bool noBody, curl_slist* quotes, bool upload) {
  const CurlFunctions& curl = Curl();
  curl.curl_easy_setopt(state.easy, CURLOPT_URL, url.c_str());
  curl.curl_easy_setopt(state.easy, CURLOPT_NOBODY, noBody ? 1L : 0L);
  // The list is borrowed and must live until RunWhole returns.
  curl.curl_easy_setopt(state.easy, CURLOPT_QUOTE, quotes);
  curl.curl_easy_setopt(state.easy, CURLOPT_UPLOAD, upload ? 1L : 0L);
  state.failure.clear();
  state.transferAccepted = false;
  state.localWriteFailed = false;
}

// Reads the multi handle's messages: whether the transfer finished, and how.
void CollectEnd(State& state) {
  int left = 0;
  while (CURLMsg* message = Curl().curl_multi_info_read(state.multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == state.easy) {
      state.done = true;
      state.result = message->data.result;
    }
  }
}

// Moves the transfer on, waiting at most `waitMs` for the sockets when nothing happened.
bool Drive(State& state, int waitMs) {
  const CurlFunctions& curl = Curl();
  int active = 0;
  if (curl.curl_multi_perform(state.multi, &active) != CURLM_OK) return false;
  CollectEnd(state);
  // No poll when the transfer ended, no wait was asked, or bytes wait to be handed out, so Step
  // never blocks with data at hand.
  if (state.done || waitMs <= 0 || state.PendingBytes() > 0) return true;
  // The second perform handles at once whatever the poll woke for; false comes only from an error
  // of the multi handle.
  if (curl.curl_multi_poll(state.multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) return false;
  if (curl.curl_multi_perform(state.multi, &active) != CURLM_OK) return false;
  CollectEnd(state);
  return true;
}

// The failure text of a request that ended with `code`: the server's own reply when it refused,
// else what libcurl says.
void NoteFailure(State& state, CURLcode code) {
  // An earlier reason wins; a reply of 400 or more leaves failure empty, so LastReply shows the
  // server's own text, as for a refused RETR.
  if (!state.failure.empty()) return;
  if (state.replies.Code() >= 400) return;
  state.failure = Curl().curl_easy_strerror(code);
}

// Runs the prepared request to its end in 100 ms polls, then takes the handle out of the multi
// handle so the next request can add it again.
bool RunWhole(State& state) {
  state.done = false;
  state.result = CURLE_OK;
  SetWholeRequestSpeedLimit(state, true);
  if (Curl().curl_multi_add_handle(state.multi, state.easy) != CURLM_OK) {
    state.failure = "the request could not be started";
    return false;
  }
  bool driven = true;
  while (driven && !state.done) driven = Drive(state, kPollMs);
  Curl().curl_multi_remove_handle(state.multi, state.easy);
  state.sink = Sink::Discard;
  // Set before NoteFailure, which then keeps it instead of libcurl's text.
  if (!driven) state.failure = "the request could not be moved on";
  if (!driven || state.result != CURLE_OK) {
    NoteFailure(state, state.result);
    return false;
  }
  return true;
}

// Owns one request's quote list and frees it when the request method returns, after RunWhole;
// copying is off so it is freed once.
struct QuoteList {
  curl_slist* list = nullptr;
  explicit QuoteList(std::initializer_list<std::string> commands) {
    for (const std::string& command : commands) list = Curl().curl_slist_append(list, command.c_str());
  }
  ~QuoteList() { Curl().curl_slist_free_all(list); }
  QuoteList(const QuoteList&) = delete;
  QuoteList& operator=(const QuoteList&) = delete;
};

}  // namespace

FtpConnection::FtpConnection() : state_(std::make_unique<State>()) {}

FtpConnection::~FtpConnection() { Close(); }

bool FtpConnection::IsOpen() const { return state_->easy != nullptr; }
bool FtpConnection::TransferRunning() const { return state_->running; }
const std::string& FtpConnection::Folder() const { return state_->folder; }
int FtpConnection::LastReplyCode() const { return state_->replies.Code(); }
const std::string& FtpConnection::LastReply() const {
  return state_->failure.empty() ? state_->replies.Text() : state_->failure;
}

// Order matters: end any old session, clear old replies, load libcurl, check the names, then make
// the handles and log in with a body-less request on the bare base URL.
bool FtpConnection::Connect(const std::string& host, uint16_t port, const std::string& user,
                            const std::string& password, const FtpTimeouts& timeouts) {
  Close();
  State& state = *state_;
  state.replies.Clear();
  std::string why;
  if (gCurlLibrary.Load(&why) == nullptr) {
    state.failure = why;
    return false;
  }
  // The user must be non-empty with no CR, LF or NUL; the password may be empty but holds no CR or
  // LF, so neither can add a command.
  if (!ValidHost(host) || UnsafeName(user) || password.find_first_of("\r\n") != std::string::npos) {
    state.failure = "the server name or the login is not valid";
    return false;
  }
  const bool literalV6 = host.find(':') != std::string::npos;
  state.base = "ftp://" + (literalV6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
  state.user = user;
  state.password = password;
  state.timeouts = timeouts;
  state.multi = Curl().curl_multi_init();
  state.easy = Curl().curl_easy_init();
  if (state.multi == nullptr || state.easy == nullptr) {
    state.failure = "libcurl could not make a session";
    Close();
    return false;
  }
  Curl().curl_multi_setopt(state.multi, CURLMOPT_MAXCONNECTS, 1L);
  SetCommonOptions(state);
  state.reportedFolder.clear();
  Prepare(state, state.base, true, nullptr, false);
  if (!RunWhole(state)) {
    // The reason is taken before Close and set again after it, so LastReply gives the login's
    // reason once the handles are gone.
    const std::string failure = LastReply();
    Close();
    state.failure = failure;
    return false;
  }
  // A 257 reply during login names the folder; with none, "/" stands.
  state.folder = state.reportedFolder.empty() ? "/" : state.reportedFolder;
  return true;
}

void FtpConnection::Close() {
  State& state = *state_;
  // A running fetch leaves the multi handle before its easy handle is freed.
  if (state.running) EndDownload();
  if (state.easy != nullptr) {
    // The QUIT sent while closing waits only briefly for a server that no longer answers.
    Curl().curl_easy_setopt(state.easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kQuitWaitSeconds);
    Curl().curl_easy_cleanup(state.easy);
    state.easy = nullptr;
  }
  if (state.multi != nullptr) {
    Curl().curl_multi_cleanup(state.multi);
    state.multi = nullptr;
  }
  state.folder = "/";
}

// The path of a name given by the program: from the root when it starts with "/", else from the
// session's folder.
static std::string PathOf(const std::string& folder, const std::string& name) {
  if (name.front() == '/') return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Refuses a request that cannot run now; true when it may.
static bool MayRequest(State& state, bool open, const std::string& name) {
  state.failure.clear();
  if (!open)
    state.failure = "not connected";
  else if (state.running)
    state.failure = "transfer in progress";
  else if (UnsafeName(name))
    state.failure = "the name is not valid";
  return state.failure.empty();
}

// The URL of a path from the root ("%2F" makes libcurl send it from the root).
static std::string UrlOf(const State& state, const std::string& path) {
  // Drops the path's first byte, expected to be '/', since "%2F" stands for it: "/pub/a b" gives
  // base plus "%2Fpub/a%20b".
  return state.base + "%2F" + Escaped(std::string_view(path).substr(1));
}

bool FtpConnection::ChangeFolder(const std::string& folder) {
  State& state = *state_;
  if (!MayRequest(state, IsOpen(), folder)) return false;
  // CWD then PWD go as quote commands before a body-less request; a refused CWD fails it, and only
  // a 257 reply changes the folder, so without one it stays as it was.
  QuoteList quotes({"CWD " + PathOf(state.folder, folder), "PWD"});
  state.reportedFolder.clear();
  Prepare(state, state.base, true, quotes.list, false);
  if (!RunWhole(state)) return false;
  if (!state.reportedFolder.empty()) state.folder = state.reportedFolder;
  return true;
}

bool FtpConnection::Probe() {
  State& state = *state_;
  if (!MayRequest(state, IsOpen(), state.folder)) return false;
  // Fails when the connection is dead or the session's folder no longer exists.
  QuoteList quotes({"CWD " + state.folder});
  Prepare(state, state.base, true, quotes.list, false);
  return RunWhole(state);
}

bool FtpConnection::List(std::vector<FtpListEntry>& entries) {
  State& state = *state_;
  if (!MayRequest(state, IsOpen(), state.folder)) return false;
  FtpListingReader reader;
  std::string path = state.folder;
  // A URL ending in '/' makes libcurl list the folder instead of fetching a file.
  if (path.back() != '/') path.push_back('/');
  Prepare(state, UrlOf(state, path), false, nullptr, false);
  state.sink = Sink::Listing;
  state.listing = &reader;
  const bool listed = RunWhole(state);
  state.listing = nullptr;
  if (!listed) return false;
  reader.Finish();
  entries = std::move(reader.Entries());
  return true;
}

bool FtpConnection::Download(const std::string& remote, const std::string& localPath) {
  State& state = *state_;
  if (!MayRequest(state, IsOpen(), remote)) return false;
  PartialFile file;
  if (!file.Begin(localPath)) {
    state.failure = "the local file could not be made";
    return false;
  }
  Prepare(state, UrlOf(state, PathOf(state.folder, remote)), false, nullptr, false);
  state.sink = Sink::File;
  state.file = &file;
  const bool fetched = RunWhole(state);
  state.file = nullptr;
  // A failed fetch returns before Commit, so the local file is not replaced.
  if (!fetched) return false;
  if (!file.Commit()) {
    state.failure = "the local file could not be replaced";
    return false;
  }
  return true;
}

bool FtpConnection::Upload(const std::string& localPath, const std::string& remote) {
  State& state = *state_;
  if (!MayRequest(state, IsOpen(), remote)) return false;
  OpenFile local = OpenFile::Open(localPath, Disposition::OpenExisting, Direction::Read);
  // A file that did not open, or gives a negative size, is refused.
  const int64_t size = local.IsOpen() ? local.Size() : -1;
  if (size < 0) {
    state.failure = "the local file could not be opened";
    return false;
  }
  Prepare(state, UrlOf(state, PathOf(state.folder, remote)), false, nullptr, true);
  Curl().curl_easy_setopt(state.easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  state.upload = &local;
  const bool stored = RunWhole(state);
  state.upload = nullptr;
  Curl().curl_easy_setopt(state.easy, CURLOPT_UPLOAD, 0L);
  return stored;
}

bool FtpConnection::Delete(const std::string& remote) {
  State& state = *state_;
  if (!MayRequest(state, IsOpen(), remote)) return false;
  // DELE goes as a quote command before a body-less request; a refused DELE fails it.
  QuoteList quotes({"DELE " + PathOf(state.folder, remote)});
  Prepare(state, state.base, true, quotes.list, false);
  return RunWhole(state);
}

bool FtpConnection::StartDownload(const std::string& remote) {
  State& state = *state_;
  if (!MayRequest(state, IsOpen(), remote)) return false;
  Prepare(state, UrlOf(state, PathOf(state.folder, remote)), false, nullptr, false);
  // The stall watch of the caller judges a slow transfer, not libcurl.
  SetWholeRequestSpeedLimit(state, false);
  state.sink = Sink::Stepwise;
  state.pending.clear();
  state.pendingAt = 0;
  state.paused = false;
  state.done = false;
  state.result = CURLE_OK;
  if (Curl().curl_multi_add_handle(state.multi, state.easy) != CURLM_OK) {
    state.failure = "the transfer could not be started";
    state.sink = Sink::Discard;
    return false;
  }
  state.running = true;
  // Waits until the server opens the transfer (or refuses the file).
  const uint32_t start = TimeMs();
  // The bound is the connect and reply timeouts together, 60000 ms with the defaults; the unsigned
  // difference stays right when the clock wraps.
  const auto limit =
      static_cast<uint32_t>(state.timeouts.connectMs) + static_cast<uint32_t>(state.timeouts.replyMs);
  bool driven = true;
  while (driven && !state.done && !state.transferAccepted && state.PendingBytes() == 0 &&
         TimeMs() - start < limit)
    driven = Drive(state, kPollMs);
  // Success when the server opened the transfer, bytes already came, or the fetch already ended
  // with no error.
  if (driven &&
      (state.transferAccepted || state.PendingBytes() > 0 || (state.done && state.result == CURLE_OK)))
    return true;
  // An ended fetch gives the server's or libcurl's reason; one still waiting gives the timeout
  // text.
  const std::string failure =
      state.done ? std::string() : std::string("the server did not open the transfer");
  if (state.done) NoteFailure(state, state.result);
  if (!failure.empty()) state.failure = failure;
  const std::string kept = state.failure;
  EndDownload();
  state.failure = kept;
  return false;
}

FtpStep FtpConnection::Step(std::span<char> buffer, std::size_t& got, int32_t waitMs) {
  State& state = *state_;
  got = 0;
  if (!state.running) {
    state.failure = "no transfer runs";
    return FtpStep::Failed;
  }
  if (state.PendingBytes() == 0 && !state.done && !Drive(state, waitMs)) {
    state.failure = "the transfer could not be moved on";
    return FtpStep::Failed;
  }
  if (state.PendingBytes() > 0) {
    got = std::min(buffer.size(), state.PendingBytes());
    std::memcpy(buffer.data(), state.pending.data() + state.pendingAt, got);
    state.pendingAt += got;
    // Pause at 64 KiB unread and resume below 32 KiB, so the transfer is not stopped and restarted
    // for each small read.
    if (state.paused && state.PendingBytes() < kMaxPending / 2) {
      state.paused = false;
      Curl().curl_easy_pause(state.easy, CURLPAUSE_CONT);
    }
    return FtpStep::Data;
  }
  // End comes only after every pending byte was handed out.
  if (!state.done) return FtpStep::NoDataYet;
  if (state.result == CURLE_OK) return FtpStep::End;
  NoteFailure(state, state.result);
  return FtpStep::Failed;
}

void FtpConnection::EndDownload() {
  State& state = *state_;
  if (!state.running) return;
  // Removing the handle stops the transfer and unread bytes are dropped; the failure text is left
  // as it is.
  Curl().curl_multi_remove_handle(state.multi, state.easy);
  state.running = false;
  state.sink = Sink::Discard;
  state.pending.clear();
  state.pendingAt = 0;
  state.paused = false;
}

}  // namespace qm::platform
