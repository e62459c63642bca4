// app_test_support.h: a receiver of the application object's "get" replies and a temporary
// folder of files, for the application core's tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "vek_types.h"

// An object bound to a unique symbol that records the "int" and "float" messages it receives.
class ReplyReceiver {
  public:
    ReplyReceiver();
    ~ReplyReceiver();
    ReplyReceiver(const ReplyReceiver &) = delete;
    ReplyReceiver &operator=(const ReplyReceiver &) = delete;
    t_symbol *name() const { return name_; }
    const std::vector<double> &values() const;
    void clear();

  private:
    t_symbol *name_;
    t_object *object_;
};

// An object that records every message it receives as text ("event class_ui ..."; "int 5").
class MessageRecorder {
  public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;
    t_object *object() const { return object_; }
    const std::vector<std::string> &messages() const;

  private:
    t_object *object_;
};

// Sends a message to the application object bound to "vek".
void vek_send(const char *selector, const char *text = "");
