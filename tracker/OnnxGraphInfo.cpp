/*
 * Walks the nested protocol-buffer messages of a model in place, from the model to its graph and
 * on to tensor names and dimensions. Each level gets a Reader over a slice of the caller's buffer,
 * so the buffer must outlive the call, while the names and dimensions are copied out. Fields of no
 * interest are stepped over; the first malformed one makes every enclosing level return false, and
 * the result is then emptied. Weight names are collected during the walk and taken out of the
 * inputs only at the end, so the order of the graph's fields does not matter.
 */
#include "tracker/OnnxGraphInfo.h"

#include <algorithm>
#include <set>

namespace {

// Field numbers of onnx.proto (ModelProto, GraphProto, ValueInfoProto, TypeProto, TensorProto,
// SparseTensorProto, TensorShapeProto).
constexpr uint32_t kModelGraph = 7;
constexpr uint32_t kGraphInitializer = 5;
constexpr uint32_t kGraphInput = 11;
constexpr uint32_t kGraphOutput = 12;
constexpr uint32_t kGraphSparseInitializer = 15;
constexpr uint32_t kValueInfoName = 1;
constexpr uint32_t kValueInfoType = 2;
constexpr uint32_t kTypeTensor = 1;
constexpr uint32_t kTensorTypeShape = 2;
constexpr uint32_t kShapeDim = 1;
constexpr uint32_t kDimValue = 1;
constexpr uint32_t kTensorName = 8;
constexpr uint32_t kSparseValues = 1;

enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// One message's bytes; every read stays inside them or fails.
class Reader {
public:
    Reader(const uint8_t* begin, const uint8_t* end) : mPos(begin), mEnd(end) {}

    bool atEnd() const { return mPos == mEnd; }

    // Seven bits per byte, lowest group first, the high bit meaning that more follow: AC 02 gives
    // 44 + (2 << 7) = 300. It reads ten bytes at the most and fails if the tenth still asks for
    // another. After a failure `value` may hold part of the number.
    bool varint(uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (mPos == mEnd) return false;
            const uint8_t byte = *mPos++;
            value |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }

    // The low three bits of the key are the wire type, the rest the field number: 0x3A is field 7,
    // wire type 2, the model's graph. Keys wider than 32 bits and field number 0 are refused.
    bool tag(uint32_t& field, uint32_t& wire) {
        uint64_t key;
        if (!varint(key) || key >> 32) return false;
        field = uint32_t(key >> 3);
        wire = uint32_t(key & 7);
        return field != 0;
    }

    bool bytes(Reader& inner) {
        uint64_t length;
        // The length is compared with the bytes left before it is added to the pointer, so a huge
        // one cannot carry the position past the end.
        if (!varint(length) || length > uint64_t(mEnd - mPos)) return false;
        inner = Reader(mPos, mPos + length);
        // The outer reader moves on at once, so it stays in step even when `inner` is never read.
        mPos += length;
        return true;
    }

    // Must consume exactly the field's payload; otherwise the next tag would be read from the
    // middle of a value.
    bool skip(uint32_t wire) {
        uint64_t ignored;
        Reader inner(nullptr, nullptr);
        switch (wire) {
            case kVarint:
                return varint(ignored);
            case kFixed64:
                return advance(8);
            case kLengthDelimited:
                return bytes(inner);
            case kFixed32:
                return advance(4);
            default:  // groups and the unused wire types do not occur in ONNX files
                return false;
        }
    }

    // Takes all the bytes left without moving the position; the length comes from the slice, not
    // from a terminator.
    std::string text() const { return std::string(reinterpret_cast<const char*>(mPos), mEnd - mPos); }

private:
    bool advance(size_t n) {
        if (n > size_t(mEnd - mPos)) return false;
        mPos += n;
        return true;
    }

    const uint8_t* mPos;
    const uint8_t* mEnd;
};

// Calls onField(field, reader-of-the-field) for every length-delimited field and skips the rest;
// onField returns false to fail.
template <typename F>
bool eachField(Reader message, F&& onField) {
    // `message` is a copy, so the caller's reader does not move. The loop ends only when the
    // position meets the end exactly; an empty message succeeds without a call to onField.
    while (!message.atEnd()) {
        uint32_t field, wire;
        if (!message.tag(field, wire)) return false;
        if (wire == kLengthDelimited) {
            Reader inner(nullptr, nullptr);
            if (!message.bytes(inner) || !onField(field, inner)) return false;
        } else if (!message.skip(wire)) {
            return false;
        }
    }
    return true;
}

// Has a loop of its own because eachField passes on length-delimited fields only, and a
// dimension's value is a varint. A symbolic name is skipped, which leaves -1.
bool readDimension(Reader dim, int64_t& value) {
    value = -1;
    while (!dim.atEnd()) {
        uint32_t field, wire;
        if (!dim.tag(field, wire)) return false;
        if (field == kDimValue && wire == kVarint) {
            uint64_t v;
            if (!dim.varint(v)) return false;
            value = int64_t(v);
        } else if (!dim.skip(wire)) {
            return false;
        }
    }
    return true;
}

// Descends through type, tensor type and shape to the dimensions. `dims` stays empty for a scalar,
// for a tensor without a shape and for a type that is no tensor, so an empty list does not tell
// these apart.
bool readValueInfo(Reader message, OnnxTensorInfo& info) {
    return eachField(message, [&](uint32_t field, Reader& inner) {
        if (field == kValueInfoName) {
            info.name = inner.text();
            return true;
        }
        if (field != kValueInfoType) return true;
        return eachField(inner, [&](uint32_t typeField, Reader& tensorType) {
            if (typeField != kTypeTensor) return true;
            return eachField(tensorType, [&](uint32_t tensorField, Reader& shape) {
                if (tensorField != kTensorTypeShape) return true;
                // A repeated shape replaces the earlier one instead of adding to its rank.
                info.dims.clear();
                return eachField(shape, [&](uint32_t shapeField, Reader& dim) {
                    if (shapeField != kShapeDim) return true;
                    int64_t value;
                    if (!readDimension(dim, value)) return false;
                    info.dims.push_back(value);
                    return true;
                });
            });
        });
    });
}

// The tensor's data is stepped over by its length, so large weights cost no copy.
bool readTensorName(Reader tensor, std::string& name) {
    return eachField(tensor, [&](uint32_t field, Reader& inner) {
        if (field == kTensorName) name = inner.text();
        return true;
    });
}

bool readGraph(Reader graph, OnnxGraphInfo& info, std::set<std::string>& weights) {
    return eachField(graph, [&](uint32_t field, Reader& inner) {
        switch (field) {
            case kGraphInput:
            case kGraphOutput: {
                OnnxTensorInfo tensor;
                if (!readValueInfo(inner, tensor)) return false;
                (field == kGraphInput ? info.inputs : info.outputs).push_back(std::move(tensor));
                return true;
            }
            case kGraphInitializer: {
                std::string name;
                if (!readTensorName(inner, name)) return false;
                weights.insert(name);
                return true;
            }
            case kGraphSparseInitializer:
                // A sparse tensor has no name of its own; the name is that of its values tensor.
                return eachField(inner, [&](uint32_t sparseField, Reader& values) {
                    if (sparseField != kSparseValues) return true;
                    std::string name;
                    if (!readTensorName(values, name)) return false;
                    weights.insert(name);
                    return true;
                });
            default:
                return true;
        }
    });
}

}  // namespace

bool readOnnxGraphInfo(const uint8_t* data, size_t size, OnnxGraphInfo& info) {
    info = {};
    if (!data || size == 0) return false;
    // Tells well-formed bytes without a graph field, which fail, from a graph that declares
    // nothing, which succeeds.
    bool haveGraph = false;
    std::set<std::string> weights;
    const bool ok = eachField(Reader(data, data + size), [&](uint32_t field, Reader& inner) {
        if (field != kModelGraph) return true;
        haveGraph = true;
        return readGraph(inner, info, weights);
    });
    if (!ok || !haveGraph) {
        info = {};
        return false;
    }
    // Older exporters list the weights among the inputs as well.
    std::erase_if(info.inputs, [&](const OnnxTensorInfo& t) { return weights.count(t.name) != 0; });
    return true;
}
