// BWindow's side of accessibility: the window describes its views to the
// display server as a plain tree (DisplayAccessible.h), built on the
// window's thread after any message that changed what it shows, and takes
// a screen reader's requests as _ACCESSIBLE_ACTION_ messages. Nothing is
// built while no screen reader listens. A view's key is its address: a
// request names a view by it, and is done only if a view with that address
// is still in the window (the address is compared, never followed).

#include <Window.h>

#include <Alert.h>
#include <Message.h>
#include <View.h>

#include <DisplayAccessible.h>
#include <DisplayServer.h>

#include <cstdint>

namespace {

uint64_t KeyOf(const BView* view)
{
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(view));
}

BView* FindByKey(BView* view, uint64_t key)
{
	if (KeyOf(view) == key)
		return view;
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (BView* found = FindByKey(view->ChildAt(i), key))
			return found;
	}
	return nullptr;
}

}  // namespace

void BWindow::_PublishAccessibleTreeIfNeeded()
{
	if (fAccessibleDirty && DisplayServer::AccessibilityActive())
		_PublishAccessibleTree();
}

void BWindow::_PublishAccessibleTree()
{
	fAccessibleDirty = false;
	auto tree = std::make_shared<display_accessible_tree>();
	if (auto* alert = dynamic_cast<BAlert*>(this)) {
		tree->role = kAccessibleAlertRole;
		tree->description = alert->Text() != nullptr ? alert->Text() : "";
	}
	tree->name = fTitle.String();

	// Depth first, parents before children; a view without a role hands
	// its children to its nearest ancestor that has one.
	struct Walker {
		BWindow* window;
		display_accessible_tree* tree;

		void Walk(BView* view, uint64_t parent)
		{
			for (int32 i = 0; i < view->CountChildren(); i++) {
				BView* child = view->ChildAt(i);
				if (child->IsHidden())
					continue;
				display_accessible_node node;
				node.key = KeyOf(child);
				node.parent = parent;
				BRect frame = child->Bounds().OffsetToCopy(child->_WindowOrigin());
				node.frame = {frame.left, frame.top, frame.right, frame.bottom};
				child->GetAccessibleNode(&node);
				if (node.role == kAccessibleNoRole) {
					Walk(child, parent);
					continue;
				}
				if (child->IsFocus())
					node.states |= kAccessibleFocused | kAccessibleFocusable;
				uint64_t key = node.key;
				tree->nodes.push_back(std::move(node));
				Walk(child, key);
			}
		}
	};
	Walker{this, tree.get()}.Walk(fTopView, 0);

	for (BView* view = fFocus; view != nullptr && view != fTopView; view = view->fParent) {
		uint64_t key = KeyOf(view);
		for (const display_accessible_node& node : tree->nodes) {
			if (node.key != key)
				continue;
			tree->focus = key;
			for (size_t i = 0; i < node.items.size(); i++) {
				if (node.items[i].states & kAccessibleFocused) {
					tree->focusItem = static_cast<int32_t>(i);
					break;
				}
			}
			break;
		}
		if (tree->focus != 0)
			break;
	}
	// A window whose views have no focus (an open menu's) has the keyboard
	// in the item it highlights, or in the menu itself.
	if (fFocus == nullptr) {
		for (const display_accessible_node& node : tree->nodes) {
			for (size_t i = 0; i < node.items.size() && tree->focus == 0; i++) {
				if (node.items[i].states & kAccessibleFocused) {
					tree->focus = node.key;
					tree->focusItem = static_cast<int32_t>(i);
				}
			}
			if (tree->focus == 0 && node.role == kAccessibleMenuRole)
				tree->focus = node.key;
			if (tree->focus != 0)
				break;
		}
	}
	DisplayServer::SetAccessibleTree(fDisplayWindow, std::move(tree));
}

void BWindow::_AccessibleAction(BMessage* message)
{
	display_accessible_action action;
	int32 request = 0;
	int64 key = 0;
	const char* text = "";
	message->FindInt32("request", &request);
	message->FindInt64("key", &key);
	message->FindInt32("item", &action.item);
	message->FindInt32("start", &action.start);
	message->FindInt32("end", &action.end);
	message->FindString("text", &text);
	message->FindDouble("value", &action.value);
	action.request = static_cast<uint32_t>(request);
	action.key = static_cast<uint64_t>(key);
	action.text = text != nullptr ? text : "";
	// Whatever was asked, the screen reader hears of the outcome.
	fAccessibleDirty = true;
	if (action.request == kAccessibleDoRefresh)
		return;
	if (action.key == 0 || action.key == KeyOf(fTopView))
		return;
	BView* view = FindByKey(fTopView, action.key);
	if (view != nullptr && !view->IsHidden())
		view->AccessibleActionRequested(action);
}
