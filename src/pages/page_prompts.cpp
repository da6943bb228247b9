// The prompts that make the technician bring the printer into a required state (ribbon,
// door, card), and the card move with a retry. Each is a loop: ask the printer, and while the
// state is not the one required, show Retry/Cancel. A printer that cannot be reached simply
// stays unsatisfied, so the technician sees the prompt until they cancel it.
#include "models/models.h"
#include "pages/page_base.h"
#include "pages/printer_scope.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace halvex {

namespace {

constexpr uint32_t kPromptPauseMs = 500;
// Statuses by which a rewrite-card printer says its ribbon is still there.
constexpr uint32_t kRibbonPresentStatuses[] = {0x10042, 0x10044, 0x10046, 0x10048};
constexpr uint32_t kCoverOpen = 0x10021;
constexpr int kNoRibbonType = -1;

const wchar_t* RibbonPrompt(bool putIn, int type) {
    if (!putIn) return L"Please take off ribbon!";
    switch (type) {
    case kRibbonK: return L"Please put in K ribbon!";
    case kRibbonHalfYmcKOn: return L"Please put in 1/2ymcKO-n ribbon!";
    case kRibbonYmck: return L"Please put in YMCK ribbon!";
    default: return L"Please put in YMCKO ribbon!";
    }
}

const wchar_t* CardPrompt(bool putIn, int kind) {
    if (!putIn) return L"Please take out card!";
    switch (kind) {
    case kCardClean: return L"Please put in clean card!";
    case kCardSmart: return L"Please put in one smart card!";
    case kCardRf: return L"Please put in one RF card!";
    case kCardMagnetic: return L"Please put in magnetic stripe card!";
    case kCardRewrite: return L"Please put in rewrite card.";
    case kCardPrintedRewrite: return L"Please put in printed rewrite card.";
    default: return L"Please put in one white card!";
    }
}

bool RibbonStillReported(uint32_t status) {
    for (uint32_t s : kRibbonPresentStatuses)
        if (status == s) return true;
    return false;
}

}  // namespace

// The trace lines name the prompts after the window class they once lived in: field traces
// collected over the years are read by those names, so they stay.
bool PageBase::CheckRibbon(bool putIn, int ribbonType) {
    DebugPrint("CDlgCommon::CheckRibbon(0)\n");
    PrinterScope printer(*this, nullptr);  // an unreachable printer keeps the prompt up
    Result running = printer.OpenResult();
    const wchar_t* prompt = RibbonPrompt(putIn, ribbonType);
    DebugPrint("CDlgCommon::CheckRibbon(1)\n");
    const bool rewrite = model::IsRewriteCardModel(m_FactoryFn.m_nModelSN);
    int type = kNoRibbonType;

    // A rewrite-card printer tells its ribbon by type and status; a cover opened at a re-check
    // still counts as a ribbon that may be there.
    auto rewriteCheck = [&](bool recheck) {
        uint32_t status = m_FactoryFn.GetRibbonTypeAndStatus(&type);
        running = static_cast<Result>(status);
        if (putIn) return type == ribbonType;
        return !RibbonStillReported(status) && !(recheck && status == kCoverOpen) && type == kRibbonNone;
    };
    bool satisfied;
    if (rewrite) {
        DebugPrint("CDlgCommon::CheckRibbon(2b)\n");
        satisfied = rewriteCheck(false);
    } else {
        DebugPrint("CDlgCommon::CheckRibbon(2a)\n");
        bool absent = m_FactoryFn.IsRibbonAbsent();
        if (!putIn) {
            satisfied = absent;
        } else {
            satisfied = false;
            if (!absent) {
                running = static_cast<Result>(m_FactoryFn.GetRibbonTypeAndStatus(&type));
                satisfied = type == ribbonType;
            }
        }
    }
    DebugPrint("CDlgCommon::CheckRibbon(2) bResult = %d\n", satisfied ? 1 : 0);
    DebugPrint("CDlgCommon::CheckRibbon(3) bResult = %d\n", satisfied ? 1 : 0);

    while (!satisfied) {
        CurrentClock().Sleep(kPromptPauseMs);
        DebugPrint("CDlgCommon::CheckRibbon(3c)\n");
        if (ShowMessage(prompt, L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) != MsgAnswer::kRetry) {
            running = kErrCancelled;
            break;
        }
        DebugPrint("CDlgCommon::CheckRibbon(3d)\n");
        if (rewrite) {
            satisfied = rewriteCheck(true);
            continue;
        }
        DebugPrint("CDlgCommon::CheckRibbon(3e)\n");
        bool absent = m_FactoryFn.IsRibbonAbsent();
        DebugPrint("CDlgCommon::CheckRibbon(3f)\n");
        if (!putIn) {
            satisfied = absent;
        } else if (!absent) {
            DebugPrint("CDlgCommon::CheckRibbon(3g)\n");
            running = static_cast<Result>(m_FactoryFn.GetRibbonTypeAndStatus(&type));
            DebugPrint("CDlgCommon::CheckRibbon(3h)\n");
            satisfied = type == ribbonType;
        }
    }
    DebugPrint("CDlgCommon::CheckRibbon(4)\n");
    bool result = running != kErrCancelled;
    DebugPrint("CDlgCommon::CheckRibbon(5)\n");
    return result;
}

bool PageBase::CheckDoor(bool close) {
    DebugPrint("CDlgCommon::CheckDoor(0)\n");
    PrinterScope printer(*this, nullptr);
    const wchar_t* prompt = close ? L"Please close door!" : L"Please open door!";
    auto check = [&] { return m_FactoryFn.IsDoorOpen() != close; };
    bool satisfied = check();
    DebugPrint("CDlgCommon::CheckDoor(1)\n");
    while (!satisfied) {
        CurrentClock().Sleep(kPromptPauseMs);
        DebugPrint("CDlgCommon::CheckDoor(1d)\n");
        if (ShowMessage(prompt, L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) != MsgAnswer::kRetry) {
            DebugPrint("CDlgCommon::CheckDoor(2)\n");
            printer.Close();
            DebugPrint("CDlgCommon::CheckDoor(3)\n");
            return false;
        }
        DebugPrint("CDlgCommon::CheckDoor(1e)\n");
        satisfied = check();
        DebugPrint("CDlgCommon::CheckDoor(1f)\n");
    }
    DebugPrint("CDlgCommon::CheckDoor(2)\n");
    printer.Close();
    DebugPrint("CDlgCommon::CheckDoor(3)\n");
    return printer.Opened();
}

bool PageBase::CheckCard(bool putIn, int cardKind) {
    DebugPrint("CDlgCommon::CheckCard(0)\n");
    PrinterScope printer(*this, nullptr);
    const wchar_t* prompt = CardPrompt(putIn, cardKind);
    // Only a printer that takes its cards from the feeder can say it has none.
    auto check = [&] {
        bool fromFeeder = m_FactoryFn.CheckIfInsertCardFromFeeder();
        DebugPrint("CDlgCommon::CheckCard(1.5), CheckIfInsertCardFromFeeder() return %d\n", fromFeeder ? 1 : 0);
        bool noCard = fromFeeder && m_FactoryFn.IsCardMissing();
        DebugPrint("CDlgCommon::CheckCard(2)\n");
        DebugPrint("CDlgCommon::CheckCard(3)\n");
        return putIn ? !noCard : noCard;
    };
    DebugPrint("CDlgCommon::CheckCard(1)\n");
    bool satisfied = check();
    while (!satisfied) {
        CurrentClock().Sleep(kPromptPauseMs);
        DebugPrint("CDlgCommon::CheckCard(3b)\n");
        if (ShowMessage(prompt, L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) != MsgAnswer::kRetry) {
            DebugPrint("CDlgCommon::CheckCard(4)\n");
            printer.Close();
            DebugPrint("CDlgCommon::CheckCard(5)\n");
            return false;
        }
        DebugPrint("CDlgCommon::CheckCard(3c)\n");
        satisfied = check();
    }
    DebugPrint("CDlgCommon::CheckCard(4)\n");
    printer.Close();
    DebugPrint("CDlgCommon::CheckCard(5)\n");
    return printer.Opened();
}

bool PageBase::MoveCardWithRetry(int position) {
    for (;;) {
        Result result = kOk;
        {
            PrinterScope printer(*this, nullptr);
            result = printer.OpenResult();
            if (result == kOk) {
                result = m_FactoryFn.MoveCard(position);
                if (position == kCardPositionFallback && result == CFactoryFn::kCardMoveRefused)
                    result = m_FactoryFn.MoveCard(kCardPositionEject);
            }
        }
        if (result == kOk) return true;
        // Only the moves into the printer's stations are worth a retry.
        if (position != 3 && position != 4) return false;
        if (ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) !=
            MsgAnswer::kRetry)
            return false;
        PrinterScope printer(*this, nullptr);
        if (printer.Opened()) m_FactoryFn.ClearCardError();
    }
}

}  // namespace halvex
