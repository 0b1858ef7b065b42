// Failures raised by the number rules, the reply reader and the view. Each carries the exact
// text that the player is shown (before the period rule of FailureText.h).
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace orbelin {

class Failure : public std::exception {
public:
    explicit Failure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A text that breaks the reading rules: "'%s' is not a valid floating point value" and the like.
class EConvertError : public Failure {
public:
    using Failure::Failure;
};

// A value beyond the largest double where a double is stored.
class EOverflow : public Failure {
public:
    EOverflow() : Failure("Floating point overflow") {}
};

// A value that cannot be rounded into a 64-bit integer.
class EInvalidOp : public Failure {
public:
    EInvalidOp() : Failure("Invalid floating point operation") {}
};

// A control setting out of its range, e.g. "Value must be between 1 and 2147483647".
class EInvalidOperation : public Failure {
public:
    using Failure::Failure;
};

} // namespace orbelin
