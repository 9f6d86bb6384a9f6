// What every class of the C++ interface shares: its exceptions, its text value String, the byte
// buffer Data, and the Library calls. Nothing here needs setting up.

#pragma once

#include <vyr/export.h>

#include <cstdint>
#include <string>

namespace VYR::qel {

namespace internal {
class Data;
class Exception;
class String;
} // namespace internal

/// A failure of the interface: a message and an error code of <vyr/sdk/errors.h>. Failures
/// without a code of their own carry kVYRError_UnknownError. Copies are member-wise.
class VYR_API Exception {
public:
    /// "unknown exception", kVYRError_UnknownError.
    Exception();
    /// The given text, kVYRError_UnknownError.
    explicit Exception(const char* message);
    /// The core failure's text and code.
    explicit Exception(const internal::Exception& failure);
    virtual ~Exception();

    /// The message, valid while the exception lives.
    virtual const char* what() const noexcept;
    virtual int32_t errorCode() const;

protected:
    std::string message;
    int32_t code;
};

/// A failure of the crypto layer, of an argument check, of a text conversion or of stepping past
/// the end of a walk; the code says which.
class VYR_API VYRException : public Exception {
public:
    explicit VYRException(const internal::Exception& failure);
};

/// A failed request to the key server: the fault's text, and the code that the fault's detail
/// gives (kVYRError_ServerRequestFailed when it gives none).
class VYR_API SoapException : public Exception {
public:
    explicit SoapException(const internal::Exception& failure);
};

/// A text, held as UTF-8 or UTF-16 and converted to the other form when it is first asked for.
/// A value: copies are deep.
class VYR_API String {
public:
    /// The empty text.
    String();
    /// From zero-terminated UTF-8, taken as it is; a null text throws std::logic_error.
    String(const char* utf8);
    /// From zero-terminated UTF-16; a null text throws std::logic_error.
    String(const unsigned short* utf16);
    String(const String& other);
    String& operator=(const String& other);
    ~String();

    /// The text as zero-terminated UTF-8, valid until the next getUTF8, an assignment or the
    /// String's end. Throws VYRException with the converter's code when the UTF-16 held is not
    /// text.
    const char* getUTF8() const;
    /// The text as zero-terminated UTF-16, valid as getUTF8's. Throws VYRException with
    /// kVYRError_BadUTF8 when the UTF-8 held is malformed.
    const unsigned short* getUTF16() const;

    internal::String* getImpl() const { return impl; }

private:
    internal::String* impl;
};

/// A block of bytes. One that owns its core buffer frees it when deleted; a view lent by another
/// object lives as long as that object.
class VYR_API Data {
public:
    Data(internal::Data* impl, bool owns) : impl(impl), owns(owns) {}
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data();

    uint32_t getSize() const;
    /// The bytes, borrowed until the block changes or dies; null for an empty block.
    const unsigned char* peekData() const;

    internal::Data* getImpl() const { return impl; }

private:
    internal::Data* impl;
    bool owns;
};

/// The brackets around a program's use of the interface. Both do nothing, may be called any
/// number of times, and exist for programs that expect them.
class VYR_API Library {
public:
    static void init();
    static void cleanup();
};

} // namespace VYR::qel
