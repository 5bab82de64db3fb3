#pragma once

#include <exception>
#include <string>

namespace vanmoro {

// The base of the exceptions the forms library raises and the program's entry
// catches. The message is kept in the source code page (Windows-1252), as the
// captions are.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace vanmoro
