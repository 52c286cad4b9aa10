/*
 * Decides from its arguments alone where to look for the device and whether to connect; in both
 * functions the first matching test wins.
 */
#include "protocol/ReconnectRule.h"

LookPlace WhereToLook(bool DevicePreferred, bool RememberedNameWentAway) {
    if (DevicePreferred) return LookPlace::PreferredDevice;
    if (RememberedNameWentAway) return LookPlace::RememberedName;
    return LookPlace::FirstOfList;
}

LookVerdict JudgeLook(const LookFacts &Facts) {
    if (!Facts.Found) return LookVerdict::NothingThere;
    // Known is tested before it is dereferenced, and the attribute comparison below relies on both
    // nodes being set.
    if (!Facts.Known || !(*Facts.Found == *Facts.Known)) return LookVerdict::Connect;
    if (Facts.NameMadeSinceAttempt) return LookVerdict::Connect;
    if ((Facts.RefusedForPermission || !Facts.Watched) &&
        Facts.Found->AttributesChangedSince(*Facts.Known))
        return LookVerdict::Connect;
    return LookVerdict::LeaveAlone;
}
