/*
 * Keeps a linear history in which steps below top can be undone and steps from top on can be
 * redone. New actions go into the open group if there is one, otherwise onto the history. Actions
 * that arrive while busy is set are dropped, and observers are told after the history has changed.
 */
#include "source/Core/UndoManager.h"

#include <algorithm>
#include <stdexcept>

void UndoManager::GroupAction::perform()
{
    for (auto& child : children) {
        child->perform();
    }
}

void UndoManager::GroupAction::undo()
{
    // Later children may build on earlier ones, so they are undone last to first.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        (*child)->undo();
    }
}

void UndoManager::performAndAdd(std::unique_ptr<Action> action)
{
    {
        // The scope ends before addAction, which would drop the action while busy. If perform
        // throws, nothing is recorded.
        const BusyScope scope(*this);
        action->perform();
    }
    addAction(std::move(action));
}

void UndoManager::addAction(std::unique_ptr<Action> action)
{
    if (busy || !action) {
        return;
    }
    if (!action->afterUndo && undoHook) {
        action->afterUndo = undoHook();
    }
    if (openGroup) {
        openGroup->add(std::move(action));
        return;
    }
    // A new step discards what could be redone: with 5 steps and top at 3, steps 3 and 4 go, the
    // new one becomes step 3 and top becomes 4.
    actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(top), actions.end());
    actions.push_back(std::move(action));
    top = actions.size();
    notifyObservers();
}

void UndoManager::addLambdaAction(std::function<void()> performFn, std::function<void()> undoFn)
{
    addAction(std::make_unique<LambdaAction>(std::move(performFn), std::move(undoFn)));
}

void UndoManager::beginUndoGroup()
{
    if (openGroup) {
        throw std::logic_error("Nested undo groups are not currently supported");
    }
    openGroup = std::make_unique<GroupAction>();
}

void UndoManager::endUndoGroup()
{
    if (!openGroup) {
        throw std::logic_error(
            "UndoManager::endUndoGroup() was called without UndoManager::beginUndoGroup()");
    }
    // openGroup must be empty before addAction runs, or the group would be added to itself.
    std::unique_ptr<GroupAction> group = std::move(openGroup);
    if (!group->empty()) {
        addAction(std::move(group));
    }
}

UndoManager::Action* UndoManager::lastStep() const
{
    // After an undo the last element is a step to redo, not the latest one done, so the answer is
    // null.
    return top > 0 && top == actions.size() && !openGroup ? actions.back().get() : nullptr;
}

void UndoManager::dropLastStep()
{
    if (!lastStep())
        return;
    actions.pop_back();
    top = actions.size();
    notifyObservers();
}

void UndoManager::undo()
{
    if (top == 0) {
        return;
    }
    {
        BusyScope scope(*this);
        Action& action = *actions[top - 1];
        action.undo();
        if (action.afterUndo) {
            action.afterUndo();
        }
        // Moved only after the step has run, so an exception leaves top where it was.
        --top;
    }
    notifyObservers();
}

void UndoManager::redo()
{
    if (top == actions.size()) {
        return;
    }
    {
        BusyScope scope(*this);
        actions[top]->perform();
        ++top;
    }
    notifyObservers();
}

void UndoManager::clear()
{
    actions.clear();
    top = 0;
    notifyObservers();
}

void UndoManager::removeObserver(Observer* observer)
{
    std::erase(observers, observer);
}

void UndoManager::notifyObservers()
{
    // Iterates over a copy, so observers can remove themselves during the call.
    for (Observer* observer : std::vector<Observer*>(observers)) {
        observer->undoStateChanged();
    }
}
