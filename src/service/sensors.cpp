// Single sensors, the card position, and the film motors' values and fine adjustment.
#include <array>

#include "platform/clock.h"
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

// Reads single sensors, the card position and the film motor values, and applies fine adjustments
// to the film motors. Each reader sends a command and decodes the reply at once through
// IntegerReply or RealReply, which yield 0 after a failure. The motor methods also wait on the
// printer: reading waits before its first command, adjusting waits after its last.
constexpr uint32_t kSensorSettleMs = 500;
// "Dkw" values below this mean no card inside.
constexpr int32_t kFirstCardPosition = 3;

}  // namespace

Result CFactoryFn::ReadSensorValue(int sensor, int32_t* value) {
    Result result = Send(cmd::ReadSensor(sensor));
    // A data reply without a whole value is no reading, not a reading of 0.
    if (result == kOk && m_pCmd && !m_pCmd->HasIntegerValue()) result = kErrInvalidData;
    // The result may just have become kErrInvalidData, in which case this gives 0 and the caller
    // gets 0 together with the error.
    int32_t v = IntegerReply(result);
    if (value) *value = v;
    return result;
}

Result CFactoryFn::GetCardPosition(int32_t* position) {
    Result result = Send(cmd::CardPosition());
    int32_t v = IntegerReply(result);
    // Positions below 3 collapse to 0: a reply of 2 gives 0, a reply of 3 stays 3. A failed
    // command gives 0 too, so check the result before taking 0 as no card.
    if (position) *position = v >= kFirstCardPosition ? v : 0;
    return result;
}

Result CFactoryFn::ReadFilmMotorValues(FilmMotorValues* values) {
    if (Result wait = WaitWhileBusy(0)) return wait;
    FilmMotorValues v;
    // Item 1 of either side is a real. The take side has only that one here, while the supply side
    // goes on with integer items 2 to 8.
    Result result = Send(cmd::ReadFilmMotor(cmd::Side::Take, 1));
    v.dTake = RealReply(result);
    result = Send(cmd::ReadFilmMotor(cmd::Side::Supply, 1));
    v.dSupply = RealReply(result);
    const std::array<int32_t*, 7> items = {&v.nSupply2, &v.nSupply3, &v.nSupply4, &v.nSupply5,
                                           &v.nSupply6, &v.nSupply7, &v.nSupply8};
    // Item 2 fills slot 0 and item 8 slot 6, so the loop's bounds must match the array's seven
    // entries.
    for (int item = 2; item <= 8; ++item) {
        result = Send(cmd::ReadFilmMotor(cmd::Side::Supply, item));
        *items[static_cast<size_t>(item - 2)] = IntegerReply(result);
    }
    if (values) *values = v;
    return result;
}

Result CFactoryFn::FineAdjustFilmMotor(int nL, int nUL, int nG, int nUG) {
    const std::pair<cmd::FilmMotorKey, int> adjustments[] = {{cmd::FilmMotorKey::L, nL},
                                                             {cmd::FilmMotorKey::UL, nUL},
                                                             {cmd::FilmMotorKey::G, nG},
                                                             {cmd::FilmMotorKey::UG, nUG}};
    Result result = kOk;
    // Amounts are sent in the order L, UL, G, UG, and a zero is skipped. With all four zero the
    // pause and the wait still happen.
    for (auto [key, amount] : adjustments)
        if (amount != 0) result = Send(cmd::AdjustFilmMotor(key, amount));
    CurrentClock().Sleep(kSensorSettleMs);
    return Settled(result, WaitUntilIdle());
}

}  // namespace halvex
