/*
 * Makes each dialog template on first request and keeps it in a map whose references stay valid as
 * it grows.
 */
#include "host/midi/dialogs/DialogTemplates.h"

#include <map>

const DialogTemplate& registeredTemplate(UINT id, DialogTemplate (*make)())
{
    static std::map<UINT, DialogTemplate> made;
    auto found = made.find(id);
    if (found == made.end()) {
        found = made.emplace(id, make()).first;
        registerDialogTemplate(id, found->second);
    }
    return found->second;
}
