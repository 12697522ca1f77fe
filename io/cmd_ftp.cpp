// The FTP commands: one session (FTP CONNECT ... FTP DISCONNECT), its folder and listing, files
// stored, deleted and fetched (whole, or step by step with FTP PROCEED and FTP TERMINATE), and the
// queries on the session, its listing entry, its last failure and the download's progress.
#include <cstdint>
#include <string>

#include "io/ftp_session.h"
#include "io/io_commands.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kWarningConnect = 8301;
constexpr RuntimeErrorCode kWarningSetDir = 8302;
constexpr RuntimeErrorCode kWarningPutFile = 8303;
constexpr RuntimeErrorCode kWarningDeleteFile = 8304;
constexpr RuntimeErrorCode kWarningGetFile = 8305;

std::string Text(const ValueCell& cell) { return CellText(cell); }

void WarnUnless(bool done, RuntimeErrorCode code) {
  if (!done) RaiseRuntimeWarning(code);
}

Pc CmdFtpConnect(Pc at) {
  Operands in(at);
  const std::string server = Text(in.String());
  const std::string user = Text(in.String());
  const std::string password = Text(in.String());
  WarnUnless(FtpConnect(server, user, password), kWarningConnect);
  return in.Next();
}

Pc CmdFtpSetDir(Pc at) {
  Operands in(at);
  WarnUnless(FtpSetDir(Text(in.String())), kWarningSetDir);
  return in.Next();
}

// The listing commands never warn.
Pc CmdFtpFindFirst(Pc at) {
  Operands in(at);
  FtpFindFirst();
  return in.Next();
}

Pc CmdFtpFindNext(Pc at) {
  Operands in(at);
  FtpFindNext();
  return in.Next();
}

Pc CmdFtpPutFile(Pc at) {
  Operands in(at);
  WarnUnless(FtpPutFile(Text(in.String())), kWarningPutFile);
  return in.Next();
}

Pc CmdFtpDeleteFile(Pc at) {
  Operands in(at);
  WarnUnless(FtpDeleteFile(Text(in.String())), kWarningDeleteFile);
  return in.Next();
}

Pc CmdFtpGetFileSS(Pc at) {
  Operands in(at);
  const std::string remote = Text(in.String());
  const std::string local = Text(in.String());
  WarnUnless(FtpGetFile(remote, local, 0), kWarningGetFile);
  return in.Next();
}

Pc CmdFtpGetFileSSL(Pc at) {
  Operands in(at);
  const std::string remote = Text(in.String());
  const std::string local = Text(in.String());
  const int32_t expectedSize = in.Int();
  WarnUnless(FtpGetFile(remote, local, expectedSize), kWarningGetFile);
  return in.Next();
}

Pc CmdFtpDisconnect(Pc at) {
  Operands in(at);
  FtpDisconnect(false);
  return in.Next();
}

Pc CmdFtpDisconnectL(Pc at) {
  Operands in(at);
  FtpDisconnect(in.Int() == 1);
  return in.Next();
}

Pc CmdFtpProceed(Pc at) {
  Operands in(at);
  FtpProceed();
  return in.Next();
}

Pc CmdFtpTerminate(Pc at) {
  Operands in(at);
  FtpTerminate();
  return in.Next();
}

template <int32_t FtpSessionRecord::*kField>
Pc CmdGetFtpNumber(Pc at) {
  Operands in(at);
  in.Int() = FtpSession.*kField;
  return in.Next();
}

// GET FTP FAILURE(): whether a response was captured; asking clears it, so the next failure's
// response is captured again.
Pc CmdGetFtpFailure(Pc at) {
  Operands in(at);
  in.Int() = FtpSession.failureFlag;
  FtpSession.failureFlag = 0;
  return in.Next();
}

Pc CmdGetFtpErrorStr(Pc at) {
  Operands in(at);
  StoreStringResult(in.String(), FtpSession.responseText);
  return in.Next();
}

// GET FTP DIR$(): the session's folder as the server names it; "" while not connected.
Pc CmdGetFtpDirStr(Pc at) {
  Operands in(at);
  StoreStringResult(in.String(), FtpCurrentFolder());
  return in.Next();
}

Pc CmdGetFtpFileNameStr(Pc at) {
  Operands in(at);
  StoreStringResult(in.String(), FtpSession.entryName);
  return in.Next();
}

constexpr CommandRegistration kFtpCommands[] = {
    {kCmdFtpConnect, CmdFtpConnect},
    {kCmdFtpSetDir, CmdFtpSetDir},
    {kCmdFtpFindFirst, CmdFtpFindFirst},
    {kCmdFtpFindNext, CmdFtpFindNext},
    {kCmdFtpPutFile, CmdFtpPutFile},
    {kCmdFtpDeleteFile, CmdFtpDeleteFile},
    {kCmdFtpGetFileSS, CmdFtpGetFileSS},
    {kCmdFtpGetFileSSL, CmdFtpGetFileSSL},
    {kCmdFtpDisconnect, CmdFtpDisconnect},
    {kCmdFtpProceed, CmdFtpProceed},
    {kCmdFtpTerminate, CmdFtpTerminate},
    {kCmdFtpDisconnectL, CmdFtpDisconnectL},
    {kCmdGetFtpStatus, CmdGetFtpNumber<&FtpSessionRecord::status>},
    {kCmdGetFtpFailure, CmdGetFtpFailure},
    {kCmdGetFtpErrorStr, CmdGetFtpErrorStr},
    {kCmdGetFtpDirStr, CmdGetFtpDirStr},
    {kCmdGetFtpFileNameStr, CmdGetFtpFileNameStr},
    {kCmdGetFtpFileType, CmdGetFtpNumber<&FtpSessionRecord::entryType>},
    {kCmdGetFtpFileSize, CmdGetFtpNumber<&FtpSessionRecord::entrySize>},
    {kCmdGetFtpProgress, CmdGetFtpNumber<&FtpSessionRecord::progress>},
};

}  // namespace

constinit const CommandFamily kFtpFamily{kFtpCommands, {}};

}  // namespace qm
