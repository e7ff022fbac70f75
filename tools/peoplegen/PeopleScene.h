#pragma once
// Synthetic people on 1024 x 512 equirectangular panoramas, with exact boxes: the training data of
// the person detector and the truth of the tracking library's fixtures.
//
// A scene is a background (sky and ground, buildings, rooms, textures, noise; colours muted as
// in the world) with people and non-person clutter (poles, boxes, bushes, balls) standing on it.
// Each person has its own clothes, skin, hair, build, pose and height, drawn as a real detector
// expects people to look: rounded, tapering limbs and a torso lit from one side, cloth grain, a
// face and hair, shoes; walkers move at a constant speed with a walking gait. Everything wraps around the
// left/right seam, so a person may stand across it: its box then has x near the right edge and x + width past
// 1024. Boxes are the exact extent of the drawn pixels. Images are 8-bit blue, green, red. Everything follows
// from the seed: same seed, same bytes. Plain data, no threads; a scene is used by one thread at a time.
#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace orvex::peoplegen {

// How people and their world are drawn (the random draws, and so every place and box's position,
// are the same in both). Shaded: rounded, lit figures in muted surroundings, as a pretrained
// detector expects people; the default. Flat: one-colour paper-cut figures on saturated colours,
// the look the Siamese tracker's networks were trained on.
enum class Look { Shaded, Flat };

struct Person {
    // Appearance.
    cv::Vec3b skin, hair, shirt, shirtStripe, trousers, shoes;
    bool stripes = false, skirt = false, hat = false, bag = false;
    float build = 1.0f;  // width relative to an average figure
    // Placement: the feet's centre in panorama pixels and the figure's height.
    float footX = 0, footY = 0, height = 100;
    // Walking: pixels per frame and the gait's phase (radians) at frame 0; 0 speed stands.
    float speed = 0, phase = 0;
    float armSwing = 0.5f, legSwing = 0.45f;  // radians at the swing's extreme
    bool facingLeft = false;
};

struct Box {
    float x, y, w, h;  // panorama pixels; x in [0, 1024), x + w may pass 1024
};

struct Frame {
    cv::Mat image;           // 512 x 1024, CV_8UC3 (blue, green, red)
    std::vector<Box> boxes;  // one per person, in the scene's order of people
};

class PeopleScene {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 512;

    // A random scene: `people` persons (-1: 0 to 5 at random, about one frame in eight empty),
    // a share of them across the seam, with walkers when `walkers` is set.
    explicit PeopleScene(uint64_t seed, int people = -1, bool walkers = false, Look look = Look::Shaded);

    // The scene at `frame` (walkers advanced by their speed).
    Frame render(int frame = 0) const;

    std::vector<Person>& people() { return mPeople; }
    const cv::Mat& background() const { return mBackground; }

    // One person drawn alone: the patch, its mask and the box of the drawn pixels relative to the
    // foot point (x from the foot's centre, y upwards negative).
    static void drawPerson(const Person& person, int frame, cv::Mat& patch, cv::Mat& mask, cv::Point& foot,
                           Look look = Look::Shaded);

private:
    Look mLook;
    cv::Mat mBackground;
    std::vector<Person> mPeople;
};

// A random person of the given height standing at (footX, footY).
Person randomPerson(cv::RNG& rng, float footX, float footY, float height);

}  // namespace orvex::peoplegen
