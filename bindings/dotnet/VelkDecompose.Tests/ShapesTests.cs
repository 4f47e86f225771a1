using System;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The guide's table of shapes ("One shape in every language"): every
    // member it names for C# is there, a property where the card holds the
    // value, a method where it depends on a day.
    [TestFixture]
    public class ShapesTests
    {
        [Test]
        public void TheGuidesTableOfShapesHoldsForThisBinding()
        {
            string text = File.ReadAllText(Path.Combine(Tools.RepositoryDir, "docs", "en", "integrator.md"));
            string section = text.Substring(text.IndexOf("{#shapes}", StringComparison.Ordinal));
            section = section.Substring(0, section.IndexOf("\n#", StringComparison.Ordinal));
            string[][] rows = section.Split('\n')
                .Where(line => line.StartsWith("|", StringComparison.Ordinal) && line.Trim('|', '-').Length > 0)
                .Select(line => line.Trim().Trim('|').Split('|').Select(cell => cell.Trim()).ToArray())
                .ToArray();
            int column = Array.IndexOf(rows[0], "C#");
            Assert.That(column, Is.GreaterThan(0));
            int named = 0;
            foreach (string[] row in rows.Skip(1))
                foreach (Match code in Regex.Matches(row[column], "`([^`]*)`"))
                    foreach (Match member in Regex.Matches(code.Groups[1].Value, @"\bcard\.(\w+)(\()?"))
                    {
                        string name = member.Groups[1].Value;
                        bool call = member.Groups[2].Success;
                        PropertyInfo property = typeof(Card).GetProperty(name);
                        bool method = typeof(Card).GetMethods().Any(m => m.Name == name);
                        Assert.IsTrue(call ? method : property != null,
                                      name + ": the table and the binding disagree");
                        named++;
                    }
            Assert.That(named, Is.GreaterThanOrEqualTo(10));
        }
    }
}
