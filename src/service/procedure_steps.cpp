// The small steps the service procedures are made of.
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

// Passes single commands and status queries to the printer for the longer procedures, turning a
// missing m_pCmd into kErrNoLink or a zero value. The reply readers take no command of their own,
// so call them straight after the Send whose answer they decode.
Result CFactoryFn::Send(const Command& command) { return m_pCmd ? m_pCmd->DoCommand(command) : kErrNoLink; }

int32_t CFactoryFn::IntegerReply(Result result) const {
    return result == kOk && m_pCmd ? m_pCmd->GetResponseValue() : 0;
}

double CFactoryFn::RealReply(Result result) const { return result == kOk && m_pCmd ? m_pCmd->GetResponseFloat() : 0.0; }

uint8_t CFactoryFn::ReplyByte(size_t index) const {
    if (!m_pCmd) return 0;
    const uint8_t* reply = nullptr;
    uint32_t length = 0;
    m_pCmd->GetResponse(&reply, &length);
    // An index past the reply's end gives 0, the same as a real zero byte.
    return reply && index < length ? reply[index] : 0;
}

uint32_t CFactoryFn::WaitUntilIdle() { return m_pCmd ? m_pCmd->WaitBusy(kBusyPollMs, 0) : kErrNoLink; }

uint32_t CFactoryFn::ReadStatus(Result* queryResult) {
    uint32_t status = 0;
    Result result = m_pCmd ? m_pCmd->CheckDeviceStatus(&status, 0) : kErrNoLink;
    // Without a link the error code doubles as the status, so a caller reading only the return
    // value does not see 0.
    if (!m_pCmd) status = result;
    if (queryResult) *queryResult = result;
    return status;
}

}  // namespace halvex
