#pragma once
// The exit codes of r47ctl and the error that carries one to main(). Every
// failure a script may want to tell apart has its own code; the message says
// in plain words what went wrong and what to check.
#include <stdexcept>
#include <string>

enum class TExitCode : int {
    ok = 0,
    differences = 1,     // params diff: the controller differs from the file
    usage = 2,           // wrong command line
    fileError = 3,       // a .par or password file cannot be read or written
    noPort = 4,          // the serial port does not exist
    permission = 5,      // no permission to open the serial port
    connectFailed = 6,   // the TCP gateway refused or did not answer the connection
    noReply = 7,         // nothing came back from the unit
    otherUnit = 8,       // a reply came from another unit
    echo = 9,            // our own request came back
    wrongFraming = 10,   // ASCII heard on an RTU link, or RTU on an ASCII link
    exception = 11,      // the controller answered with an exception
    badReply = 12,       // bytes came back that make no reply
    password = 13,       // a password was refused or not given
    refused = 14,        // the access level or a range forbids the change
    verifyFailed = 15,   // the read-back differs from what was written
    linkLost = 16,       // the link closed while working
    internal = 17,       // anything else that went wrong
    output = 18,         // the command's own output could not be written
    declined = 19,       // the user answered no to the question before a write
};

class TCtlError : public std::runtime_error {
public:
    TCtlError(TExitCode code, const std::string& message) : std::runtime_error(message), exitCode(code) {}
    TExitCode code() const { return exitCode; }

private:
    TExitCode exitCode;
};
