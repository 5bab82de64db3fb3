#pragma once

#include <functional>

namespace vanmoro {

// The root of the forms library's classes: what an event handler receives as
// its sender.
class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler: a member of a form, bound to the form, taking the sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Binds a form's handler, e.g. Bind(this, &TForm1::Button1Click).
template <class Form>
TNotifyEvent Bind(Form* form, void (Form::*handler)(TObject*))
{
    return [form, handler](TObject* sender) { (form->*handler)(sender); };
}

}  // namespace vanmoro
