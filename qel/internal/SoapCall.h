// One operation on a connection's SOAP context, from a clean start to the release of its memory.

#pragma once

#include "qel/internal/Connection.h"

#include <stdsoap2.h>

#include <utility>

namespace VYR::qel::internal {

/// Made for each server operation. Sends the operation through its stub and, when the call
/// fails, throws SoapException and closes the socket unless a whole fault was read. When it goes
/// it releases the memory and the objects that the runtime allocated since it was made: copy what
/// you need out of the answer first.
class SoapCall {
public:
    explicit SoapCall(Connection& connection);
    SoapCall(const SoapCall&) = delete;
    SoapCall& operator=(const SoapCall&) = delete;
    ~SoapCall();

    /// Calls a stub with the endpoint, no SOAPAction and the arguments. Throws SoapException.
    template <class Stub, class... Arguments>
    void operator()(Stub stub, Arguments&&... arguments)
    {
        run([&] {
            return stub(soap_, connection_.getSOAPEndpoint(), nullptr,
                        std::forward<Arguments>(arguments)...);
        });
    }

    /// Runs a step that gives the runtime's code. Throws SoapException.
    template <class Step>
    void run(Step step)
    {
        if (const int result = step(); result != SOAP_OK)
            fail(result);
    }

private:
    [[noreturn]] void fail(int result);

    Connection& connection_;
    soap* soap_;
};

} // namespace VYR::qel::internal
