/*
 * Turns each file of the corpus and findings folders into one parameterised test that feeds its
 * bytes to CheckMapInput with no expansion budget, so a search runs to its own end. A test passes
 * when the outcome carries no violation and names an end.
 */
#include "MapInputCheck.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Replays the fuzzer's seed corpus and every input it ever found fault with, in every build.
namespace {

struct KeptInput {
    std::string name;
    QString path;
};

void PrintTo(const KeptInput& input, std::ostream* os)
{
    *os << input.name;
}

std::vector<KeptInput> ListKeptInputs()
{
    std::vector<KeptInput> inputs;
    for (const char* folder : {"corpus", "findings"}) {
        const QDir dir(QStringLiteral(TRASA_FUZZ_INPUTS "/") + QLatin1String(folder));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            std::string id = std::string(folder) + "_" + name.toStdString();
            // GoogleTest takes only letters, digits and underscores in a parameter's name: a-b.txt
            // in corpus becomes corpus_a_b_txt.
            for (char& c : id)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '_';
            inputs.push_back({id, dir.filePath(name)});
        }
    }
    return inputs;
}

class KeptInputs : public ::testing::TestWithParam<KeptInput> {};

TEST_P(KeptInputs, EndsInAnAllowedWay)
{
    QFile file(GetParam().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const trasa::fuzz::InputOutcome outcome = trasa::fuzz::CheckMapInput(bytes);
    EXPECT_TRUE(outcome.violation.isEmpty()) << outcome.violation.toStdString();
    EXPECT_FALSE(outcome.end.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeptInputs, ::testing::ValuesIn(ListKeptInputs()),
                         [](const ::testing::TestParamInfo<KeptInput>& info) { return info.param.name; });

TEST(KeptInputsFolder, CorpusIsThere)
{
    // QDir lists a missing folder as empty without an error, so a wrong inputs path shows up here
    // and not as a failed replay.
    EXPECT_GE(ListKeptInputs().size(), 10u);
}

} // namespace
