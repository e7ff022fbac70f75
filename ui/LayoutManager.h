#pragma once
// The JSON layout loader: turns a layout text into widgets under a parent, picks the parts of the
// document that belong to the current device form, builds one widget per node through the widget
// factory and hands the built widgets to a LayoutBase record, which owns them. Also the value
// readers widget classes use in their initLayout (colours, anchors, four-float values, texture
// ids and size expressions).
//
// Threads: UI thread only; several widget types create GL objects, so the GL context must be
// current. Failures are logged ("LayoutManager::createLayout json::parse failed") and end the
// build; what was built before stays in the tree and in the record.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Editor {

class UIBase;
class LayoutBase;

namespace LayoutManager {

// Builds the document under `parent` into `binder` (canonicalised first unless the binder's
// mCanonical is set), then re-lays out the parent, also after a failure.
void createLayout(UIBase* parent, LayoutBase& binder, const char* json);
// Sets the binder's mCanonical, then createLayout.
void createLayoutCanonical(LayoutBase& binder, UIBase* parent, const char* json);
// Builds one node and its "ui" children under `parent`; null for a skipped or unknown node. The
// caller owns the result (through the binder it appends it to). Merges the node's form section
// into `node`. Throws the JSON library's exceptions for malformed nodes.
UIBase* createWidget(UIBase* parent, LayoutBase& binder, nlohmann::json& node);

// Authored text (repeated "ui", "item", "content" and "class" keys, line comments, classes) as
// canonical text; empty after a failure, which is logged.
std::string canonicalize(const char* text);
void expandClasses(nlohmann::json& node, const std::map<std::string, nlohmann::json>& classes);
std::string readClassName(const nlohmann::json& node);
// Deep-merges the node's "pc", "px" or "ph" member (the first that applies to the current form:
// desktop, camera screen, phone) over the node; the section key stays.
void mergeFormSection(nlohmann::json& node);

// Value readers. `node` must be an object for the readers that say so; a missing key gives the
// default.
std::vector<float> readColor(const nlohmann::json& node, const std::string& key);
std::vector<float> readRelative(const nlohmann::json& node);
std::vector<float> readFloat4(const nlohmann::json& node, const std::string& key,
                              std::vector<float> fallback);
unsigned readTextureId(const nlohmann::json& node, const std::string& key);
int readSize(const nlohmann::json& node, const std::string& key, int fallback);
// "a+b-c": the first integer plus or minus the following ones; an integer behind any other
// character is ignored; 0 when no integer can be read.
int evalExpression(const std::string& text);

// The folder editor-mode "layout" includes are read from: the opened media's folder. The default
// is the current folder, which opening a media changes to the media's folder.
void setIncludeFolderProvider(std::function<std::string()> provider);

}  // namespace LayoutManager

}  // namespace Editor

// The simple player mode ("player_mode" option): layouts then prefer their "*_player_mode"
// document sections. Set by the player panel, cleared when the panels are hidden; UI thread.
extern bool gPlayerMode;
