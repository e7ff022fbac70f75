// The packet pool of a frame extractor: record buffers, the blocking queue's waits, the seek's
// hand-back and a producer that runs far ahead of a slow consumer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "media/MediaPacket.h"
#include "media/ZuQueue.h"

using StitchVideo::MediaPacket_s;
using StitchVideo::ZuQueue;
using Clock = std::chrono::steady_clock;

namespace {

// One row of the growth table: the sizes go in order into a single fresh record, so a row can show
// what an earlier, larger payload leaves behind.
struct SizeCase {
    const char* name;
    std::vector<int32_t> sizes;  // payloads written one after the other into one record
    int32_t capacity;            // capacity after the last one
};

TEST(MediaPacket, NewRecordIsEmptyWithZeroedMegabyte) {
    MediaPacket_s p;
    EXPECT_EQ(p.type, -1);
    EXPECT_EQ(p.streamIndex, -1);
    EXPECT_EQ(p.keyFrame, 0);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.pts, -1);
    EXPECT_EQ(p.dts, -1);
    EXPECT_EQ(p.ptsUs, -1);
    EXPECT_EQ(p.size, 0);
    // This must stop the test on failure, because the scan below reads capacity bytes and a wrong
    // value would take it past the buffer.
    ASSERT_EQ(p.capacity, 1048576);
    EXPECT_TRUE(std::all_of(p.data.get(), p.data.get() + p.capacity, [](uint8_t b) { return b == 0; }));
}

TEST(MediaPacket, BufferGrowsToExactSizeAndNeverShrinks) {
    // The rows sit on both sides of the initial 1048576 bytes. Growth goes to the size asked for,
    // so 1048577 bytes give a capacity of 1048577 and not a doubled one.
    const SizeCase cases[] = {
        {"empty", {0}, 1048576},
        {"one byte", {1}, 1048576},
        {"exactly the initial buffer", {1048576}, 1048576},
        {"one byte more", {1048577}, 1048577},
        {"smaller after larger keeps the larger", {3000000, 10}, 3000000},
        {"larger twice", {1048577, 2000000}, 2000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPacket_s p;
        for (int32_t size : c.sizes) {
            std::vector<uint8_t> payload(size);
            // The pattern depends on the size as well as the index, so bytes left from an earlier
            // payload show up. In the {3000000, 10} row, byte 0 is 192 after the first write and
            // must be 10 after the second.
            for (int32_t i = 0; i < size; ++i) payload[i] = uint8_t(i * 7 + size);
            ASSERT_TRUE(p.setPayload(payload.data(), size));
            ASSERT_EQ(p.size, size);
            ASSERT_GE(p.capacity, size);
            // An empty vector may hand out a null pointer, which memcmp must not be given even for
            // a length of 0.
            if (size > 0) {
                EXPECT_EQ(std::memcmp(p.data.get(), payload.data(), size_t(size)), 0);
            }
        }
        EXPECT_EQ(p.capacity, c.capacity);
    }
    MediaPacket_s p;
    EXPECT_FALSE(p.setPayload(nullptr, -1));
}

TEST(MediaPacket, ResetKeepsTheBuffer) {
    MediaPacket_s p;
    // One byte over the initial size makes the buffer grow first, so a reset that went back to the
    // default buffer would show as 1048576.
    std::vector<uint8_t> big(1048577, 0xAB);
    p.setPayload(big.data(), int32_t(big.size()));
    p.type = 0;
    p.streamIndex = 2;
    p.keyFrame = 1;
    p.width = 256;
    p.height = 256;
    p.pts = p.dts = 90000;
    p.ptsUs = 1000000;
    // The address is compared as well as the capacity, since a new buffer of equal size would pass
    // on capacity alone.
    const uint8_t* buffer = p.data.get();
    p.reset();
    EXPECT_EQ(p.type, -1);
    EXPECT_EQ(p.streamIndex, -1);
    EXPECT_EQ(p.keyFrame, 0);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.pts, -1);
    EXPECT_EQ(p.dts, -1);
    EXPECT_EQ(p.ptsUs, -1);
    EXPECT_EQ(p.size, 0);
    EXPECT_EQ(p.capacity, 1048577);
    EXPECT_EQ(p.data.get(), buffer);
}

TEST(ZuQueue, PopForGivesUpAfterAboutTwoMilliseconds) {
    ZuQueue<int*> q;
    int* out = nullptr;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        EXPECT_FALSE(q.popFor(out));
        const auto waited = Clock::now() - t0;
        // The lower bound leaves 100 microseconds of slack for the clock, and the upper one is
        // wide enough for a busy machine.
        EXPECT_GE(waited, std::chrono::microseconds(1900));
        EXPECT_LT(waited, std::chrono::seconds(1));  // one wait, not an endless one
    }
}

TEST(ZuQueue, PopForWakesAtOnceOnAPush) {
    // With waits of a minute, only the push's wake-up can end a wait early.
    ZuQueue<int*> q(std::chrono::milliseconds(60000));
    int value = 42;
    std::thread producer([&] {
        // The pause gives popFor time to be waiting already. If the push still comes first, popFor
        // finds the element and the checks hold all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        q.push(&value);
    });
    int* out = nullptr;
    const auto t0 = Clock::now();
    EXPECT_TRUE(q.popFor(out));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20));
    producer.join();
    EXPECT_EQ(out, &value);
}

TEST(ZuQueue, FirstInFirstOutWithNullMarker) {
    ZuQueue<int*> q;
    int a = 1, b = 2;
    q.push(&a);
    q.push(nullptr);
    q.push(&b);
    int* out = &a;
    ASSERT_TRUE(q.popFor(out));
    EXPECT_EQ(out, &a);
    // A null pointer is an ordinary element: popFor returns true and overwrites &a with null.
    // Callers tell a timeout by the return value and the marker by the pointer.
    ASSERT_TRUE(q.popFor(out));
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(q.popFor(out));
    EXPECT_EQ(out, &b);
    EXPECT_FALSE(q.popFor(out));
}

TEST(ZuQueue, MoveAllToDropsTheEndMarker) {
    ZuQueue<MediaPacket_s*> ready, free;
    MediaPacket_s r1, r2, r3;
    MediaPacket_s other;
    free.push(&other);
    ready.push(&r1);
    ready.push(&r2);
    ready.push(nullptr);
    ready.push(&r3);
    // The records are appended behind what the target already holds, in their old order. Four
    // elements leave the source but three arrive, which with the one already there makes 4.
    ready.moveAllTo(free);
    EXPECT_EQ(ready.size(), 0u);
    ASSERT_EQ(free.size(), 4u);
    MediaPacket_s* out = nullptr;
    for (MediaPacket_s* expected : {&other, &r1, &r2, &r3}) {
        ASSERT_TRUE(free.popFor(out));
        EXPECT_EQ(out, expected);
    }
}

// Counts the living instances, so a record that is never deleted leaves the counter above 0.
struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

TEST(ZuQueue, DeleteAllTakesBackTheReadyRecords) {
    {
        ZuQueue<Counted*> free, ready;
        for (int i = 0; i < 5; ++i) free.push(new Counted);
        for (int i = 0; i < 3; ++i) ready.push(new Counted);
        ready.push(nullptr);
        ASSERT_EQ(Counted::alive, 8);
        // One call empties both queues, the one it is called on and the one passed in. The null
        // marker among the ready records has to be tolerated.
        free.deleteAll(ready);
        EXPECT_EQ(free.size(), 0u);
        EXPECT_EQ(ready.size(), 0u);
    }
    EXPECT_EQ(Counted::alive, 0);
}

// The demux thread and the decoder thread of one extractor: the pool bounds how far the demux
// thread runs ahead, and records come back in demux order with their payloads intact.
class PacketPool : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < MediaPacket_s::kPoolSize; ++i) free.push(new MediaPacket_s);
    }
    // Deletes what lies in either queue. A record that a thread still holds is in neither, so it
    // has to be handed back before this runs.
    void TearDown() override { free.deleteAll(ready); }

    ZuQueue<MediaPacket_s*> free, ready;
};

TEST_F(PacketPool, FastProducerNeverHoldsMoreThanThePool) {
    constexpr int kPackets = 3000;
    std::atomic<bool> decoderPaused{true};
    std::atomic<int> maxReady{0};
    std::atomic<int> timeouts{0};
    std::thread demux([&] {
        for (int n = 0; n < kPackets; ++n) {
            MediaPacket_s* p = nullptr;
            while (!free.popFor(p)) ++timeouts;
            ASSERT_NE(p, nullptr);
            uint8_t payload[64];
            std::memset(payload, n & 0xFF, sizeof(payload));
            // Size and content both follow from n, so the consumer can check them without shared
            // state. Packet 300 has 1 + 44 = 45 bytes, each of value 44, and the size stays within
            // the 64-byte array.
            p->setPayload(payload, 1 + n % 64);
            p->type = 0;
            p->pts = n;
            // From here the record belongs to the consumer, which may reset it at once, so the
            // producer must not touch p again.
            ready.push(p);
            int seen = int(ready.size());
            int previous = maxReady.load();
            // Raises the maximum to the size just seen. A failed exchange reloads previous, and
            // the loop ends once the stored value is at least as large.
            while (seen > previous && !maxReady.compare_exchange_weak(previous, seen)) {
            }
        }
        ready.push(nullptr);
    });

    // With the decoder stopped the demux thread fills every record and then waits in steps.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The deadline keeps a stalled producer from hanging the test here; the checks below then
    // report the short queue.
    while (ready.size() < size_t(MediaPacket_s::kPoolSize) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // With waits of about two milliseconds, 30 ms leave room for many more than the three timeouts
    // asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ready.size(), size_t(MediaPacket_s::kPoolSize));
    EXPECT_EQ(free.size(), 0u);
    EXPECT_GE(timeouts.load(), 3);
    decoderPaused = false;

    int expected = 0;
    for (;;) {
        MediaPacket_s* p = nullptr;
        // False means only that nothing came in time, so the loop tries again; the null marker
        // alone ends it.
        if (!ready.popFor(p)) continue;
        if (!p) break;
        ASSERT_EQ(p->pts, expected);
        ASSERT_EQ(p->size, 1 + expected % 64);
        ASSERT_EQ(p->data[p->size - 1], uint8_t(expected & 0xFF));
        ++expected;
        if (expected % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        // The reset must come before the push. Afterwards the producer may already have refilled
        // the record, and a late reset would wipe its new fields.
        p->reset();
        free.push(p);
    }
    demux.join();
    EXPECT_EQ(expected, kPackets);
    EXPECT_LE(maxReady.load(), MediaPacket_s::kPoolSize);
    // Every record is back because the end marker is a bare null and uses none of the pool.
    EXPECT_EQ(free.size(), size_t(MediaPacket_s::kPoolSize));
}

}  // namespace
