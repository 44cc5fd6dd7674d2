-- The portfolio store template "portfele.db": sample portfolios, chart
-- panels and their series, favourites, a standing order, a fee example and
-- an alert, for the installed program's first run. Built into an unkeyed
-- SQLite file at build time and carried in the installer as resource "PRZY".
-- Dates of positions are day numbers (days since 1899-12-30).

PRAGMA page_size = 1024;
BEGIN;

CREATE TABLE API_KOMENT (
  [NRId] INTEGER PRIMARY KEY,
  [Nr] varchar(50) NOT NULL DEFAULT '',
  [x1] varchar(15) NOT NULL DEFAULT '',
  [y1] varchar(15) NOT NULL DEFAULT '',
  [x2] varchar(15) NOT NULL DEFAULT '',
  [y2] varchar(15) NOT NULL DEFAULT '',
  [Kol] varchar(15) NOT NULL DEFAULT '',
  [FS] varchar(15) NOT NULL DEFAULT '',
  [FN] varchar(15) NOT NULL DEFAULT '',
  [FC] varchar(15) NOT NULL DEFAULT '',
  [FSt] varchar(15) NOT NULL DEFAULT '',
  [Text] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_TRENDY (
  [NRId] INTEGER PRIMARY KEY,
  [Nr] varchar(50) NOT NULL DEFAULT '',
  [x1] varchar(15) NOT NULL DEFAULT '',
  [y1] varchar(15) NOT NULL DEFAULT '',
  [x2] varchar(15) NOT NULL DEFAULT '',
  [y2] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE ULUBIONE (
  [NRId] INTEGER PRIMARY KEY,
  [ID] varchar(50) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_PROW_LST (
  [NRId] INTEGER PRIMARY KEY,
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [Rodzaj] varchar(50) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_PROW (
  [NRId] INTEGER PRIMARY KEY,
  [Numer] varchar(50) NOT NULL DEFAULT '',
  [DO] varchar(50) NOT NULL DEFAULT '',
  [Prow] varchar(50) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_PORTFEL (
  [NRId] INTEGER PRIMARY KEY,
  [Portfel] varchar(50) NOT NULL DEFAULT '',
  [Walor] varchar(50) NOT NULL DEFAULT '',
  [WalorID] varchar(10) NOT NULL DEFAULT '',
  [Szt] varchar(50) NOT NULL DEFAULT '',
  [Kwota] varchar(50) NOT NULL DEFAULT '',
  [Data] varchar(50) NOT NULL DEFAULT '',
  [Podatek] varchar(50) NOT NULL DEFAULT '',
  [Prowizja] varchar(50) NOT NULL DEFAULT '',
  [Operacja] varchar(50) NOT NULL DEFAULT '',
  [WALUTA] varchar(50) NOT NULL DEFAULT '',
  [WartJ] varchar(50) NOT NULL DEFAULT '',
  [DOKL] varchar(50) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT '',
  [R11] varchar(15) NOT NULL DEFAULT '',
  [R12] varchar(15) NOT NULL DEFAULT '',
  [R13] varchar(15) NOT NULL DEFAULT '',
  [R14] varchar(15) NOT NULL DEFAULT '',
  [R15] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_PORTFEL_LST (
  [NRId] INTEGER PRIMARY KEY,
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [User] varchar(10) NOT NULL DEFAULT '',
  [DataPrzel] varchar(50) NOT NULL DEFAULT '',
  [Send_Data] varchar(50) NOT NULL DEFAULT '',
  [Send_Value] varchar(50) NOT NULL DEFAULT '',
  [Send] varchar(50) NOT NULL DEFAULT '',
  [Send_Rodz] varchar(50) NOT NULL DEFAULT '',
  [Send_Warunek] varchar(50) NOT NULL DEFAULT '',
  [Send_By] varchar(50) NOT NULL DEFAULT '',
  [Send_Text] varchar(50) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT '',
  [R11] varchar(15) NOT NULL DEFAULT '',
  [R12] varchar(15) NOT NULL DEFAULT '',
  [R13] varchar(15) NOT NULL DEFAULT '',
  [R14] varchar(15) NOT NULL DEFAULT '',
  [R15] varchar(15) NOT NULL DEFAULT '',
  [ProdID] NUMERIC
);

CREATE TABLE API_GRP_LST (
  [NRId] INTEGER PRIMARY KEY,
  [GRP] varchar(50) NOT NULL DEFAULT '',
  [User] varchar(50) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT '',
  [R11] varchar(15) NOT NULL DEFAULT '',
  [R12] varchar(15) NOT NULL DEFAULT '',
  [R13] varchar(15) NOT NULL DEFAULT '',
  [R14] varchar(15) NOT NULL DEFAULT '',
  [R15] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_PANEL (
  [NRId] INTEGER PRIMARY KEY,
  [NAZWA] varchar(50) NOT NULL DEFAULT '',
  [USER] varchar(50) NOT NULL DEFAULT '',
  [CB_OUT] varchar(50) NOT NULL DEFAULT '',
  [CB_PRZEBIEG] varchar(50) NOT NULL DEFAULT '',
  [CB_ZA_OKRES] varchar(50) NOT NULL DEFAULT '',
  [DataStart] varchar(50) NOT NULL DEFAULT '',
  [DataStop] varchar(50) NOT NULL DEFAULT '',
  [PanelDat] varchar(50) NOT NULL DEFAULT '',
  [PanelSKL] varchar(50) NOT NULL DEFAULT '',
  [CB_SKL] varchar(50) NOT NULL DEFAULT '',
  [OFE_Zakladka] varchar(50) NOT NULL DEFAULT '',
  [OFE_notStartDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_notStopDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_notOkres] varchar(50) NOT NULL DEFAULT '',
  [OFE_notRodzajWyk] varchar(50) NOT NULL DEFAULT '',
  [OFE_notPrzebieg] varchar(50) NOT NULL DEFAULT '',
  [OFE_kapStartDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_kapStopDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_kapSKl] varchar(50) NOT NULL DEFAULT '',
  [OFE_kapIdx] varchar(50) NOT NULL DEFAULT '',
  [OFE_kapWykres] varchar(50) NOT NULL DEFAULT '',
  [OFE_kapPrzysz] varchar(50) NOT NULL DEFAULT '',
  [OFE_kapDelta] varchar(50) NOT NULL DEFAULT '',
  [OFE_transStartOFE] varchar(50) NOT NULL DEFAULT '',
  [OFE_transSkl] varchar(50) NOT NULL DEFAULT '',
  [OFE_transInxSkl] varchar(50) NOT NULL DEFAULT '',
  [OFE_transStartDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_transStopDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_transRok] varchar(50) NOT NULL DEFAULT '',
  [OFE_transMies] varchar(50) NOT NULL DEFAULT '',
  [OFE_prowTbl] varchar(50) NOT NULL DEFAULT '',
  [OFE_prowSkl] varchar(50) NOT NULL DEFAULT '',
  [OFE_prowIdx] varchar(50) NOT NULL DEFAULT '',
  [OFE_prowStartDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_prowStopDT] varchar(50) NOT NULL DEFAULT '',
  [OFE_prowRozciagnij] varchar(50) NOT NULL DEFAULT '',
  [OFE_zarzRok] varchar(50) NOT NULL DEFAULT '',
  [OFE_zarzOpl] varchar(50) NOT NULL DEFAULT '',
  [OFE_zarzIdx] varchar(50) NOT NULL DEFAULT '',
  [OFE_zarzKap] varchar(50) NOT NULL DEFAULT '',
  [OFE_zarzSkl] varchar(50) NOT NULL DEFAULT '',
  [OFE_zarzRozciagnij] varchar(50) NOT NULL DEFAULT '',
  [OFE_mrOkres] varchar(50) NOT NULL DEFAULT '',
  [OFE_mrRok] varchar(50) NOT NULL DEFAULT '',
  [OFE_mrMies] varchar(50) NOT NULL DEFAULT '',
  [OFE_mrRodz] varchar(50) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT '',
  [R11] varchar(15) NOT NULL DEFAULT '',
  [R12] varchar(15) NOT NULL DEFAULT '',
  [R13] varchar(15) NOT NULL DEFAULT '',
  [R14] varchar(15) NOT NULL DEFAULT '',
  [R15] varchar(15) NOT NULL DEFAULT '',
  [R16] varchar(15) NOT NULL DEFAULT '',
  [R17] varchar(15) NOT NULL DEFAULT '',
  [R18] varchar(15) NOT NULL DEFAULT '',
  [R19] varchar(15) NOT NULL DEFAULT '',
  [R20] varchar(15) NOT NULL DEFAULT '',
  [R21] varchar(15) NOT NULL DEFAULT '',
  [R22] varchar(15) NOT NULL DEFAULT '',
  [R23] varchar(15) NOT NULL DEFAULT '',
  [R24] varchar(15) NOT NULL DEFAULT '',
  [R25] varchar(15) NOT NULL DEFAULT '',
  [R26] varchar(15) NOT NULL DEFAULT '',
  [R27] varchar(15) NOT NULL DEFAULT '',
  [R28] varchar(15) NOT NULL DEFAULT '',
  [R29] varchar(15) NOT NULL DEFAULT '',
  [R30] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_PRZEBIEGI (
  [NRId] INTEGER PRIMARY KEY,
  [NAZWA] varchar(50) NOT NULL DEFAULT '',
  [PLIK] varchar(50) NOT NULL DEFAULT '',
  [PANEL] varchar(20) NOT NULL DEFAULT '',
  [GRUBOSC] varchar(2) NOT NULL DEFAULT '',
  [KOLOR] varchar(15) NOT NULL DEFAULT '',
  [SLUPEK] varchar(15) NOT NULL DEFAULT '',
  [RODZ] varchar(1) NOT NULL DEFAULT '',
  [JEDN] varchar(3) NOT NULL DEFAULT '',
  [OPIS] varchar(255) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT '',
  [R11] varchar(15) NOT NULL DEFAULT '',
  [R12] varchar(15) NOT NULL DEFAULT '',
  [R13] varchar(15) NOT NULL DEFAULT '',
  [R14] varchar(15) NOT NULL DEFAULT '',
  [R15] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_GRP (
  [NRId] INTEGER PRIMARY KEY,
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [Hide] varchar(1) NOT NULL DEFAULT '',
  [UST1] varchar(10) NOT NULL DEFAULT '',
  [UST2] varchar(10) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT '',
  [R11] varchar(15) NOT NULL DEFAULT '',
  [R12] varchar(15) NOT NULL DEFAULT '',
  [R13] varchar(15) NOT NULL DEFAULT '',
  [R14] varchar(15) NOT NULL DEFAULT '',
  [R15] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_KOSZTY_STALE (
  [NRId] INTEGER PRIMARY KEY,
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [NrPort] varchar(2) NOT NULL DEFAULT '',
  [Freq] varchar(1) NOT NULL DEFAULT '',
  [Okr] varchar(1) NOT NULL DEFAULT '',
  [Sposob] varchar(1) NOT NULL DEFAULT '',
  [Data] varchar(10) NOT NULL DEFAULT '',
  [Wart] varchar(15) NOT NULL DEFAULT '',
  [KAll] varchar(1) NOT NULL DEFAULT ''
);

CREATE TABLE API_ZLEC_STALE (
  [NRId] INTEGER PRIMARY KEY,
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [NrPort] varchar(2) NOT NULL DEFAULT '',
  [Start] varchar(10) NOT NULL DEFAULT '',
  [Stop] varchar(1) NOT NULL DEFAULT '',
  [Freq] varchar(1) NOT NULL DEFAULT '',
  [PopUp] varchar(1) NOT NULL DEFAULT '',
  [Jed] varchar(3) NOT NULL DEFAULT '',
  [Wart] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_ZLEC_STALE_DETAL (
  [NRId] INTEGER PRIMARY KEY,
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [Parent] varchar(2) NOT NULL DEFAULT '',
  [ID] varchar(10) NOT NULL DEFAULT '',
  [Udzial] varchar(1) NOT NULL DEFAULT '',
  [Prow] varchar(1) NOT NULL DEFAULT ''
);

CREATE TABLE API_USER (
  [NRId] INTEGER PRIMARY KEY,
  [GRUPA] varchar(5) NOT NULL DEFAULT '',
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [Imie] varchar(20) NOT NULL DEFAULT '',
  [Nazw] varchar(30) NOT NULL DEFAULT '',
  [Mail] varchar(30) NOT NULL DEFAULT '',
  [Tel] varchar(15) NOT NULL DEFAULT '',
  [UST1] varchar(10) NOT NULL DEFAULT '',
  [UST2] varchar(10) NOT NULL DEFAULT '',
  [Hide] varchar(50) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT '',
  [R11] varchar(15) NOT NULL DEFAULT '',
  [R12] varchar(15) NOT NULL DEFAULT '',
  [R13] varchar(15) NOT NULL DEFAULT '',
  [R14] varchar(15) NOT NULL DEFAULT '',
  [R15] varchar(15) NOT NULL DEFAULT '',
  [R16] varchar(15) NOT NULL DEFAULT '',
  [R17] varchar(15) NOT NULL DEFAULT '',
  [R18] varchar(15) NOT NULL DEFAULT '',
  [R19] varchar(15) NOT NULL DEFAULT '',
  [R20] varchar(15) NOT NULL DEFAULT '',
  [R21] varchar(15) NOT NULL DEFAULT '',
  [R22] varchar(15) NOT NULL DEFAULT '',
  [R23] varchar(15) NOT NULL DEFAULT '',
  [R24] varchar(15) NOT NULL DEFAULT '',
  [R25] varchar(15) NOT NULL DEFAULT '',
  [R26] varchar(15) NOT NULL DEFAULT '',
  [R27] varchar(15) NOT NULL DEFAULT '',
  [R28] varchar(15) NOT NULL DEFAULT '',
  [R29] varchar(15) NOT NULL DEFAULT '',
  [R30] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_STRATEG_LST (
  [NRId] INTEGER PRIMARY KEY,
  [Nazwa] varchar(50) NOT NULL DEFAULT '',
  [DSTART] varchar(50) NOT NULL DEFAULT '',
  [DSTOP] varchar(50) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE API_STRATEG (
  [NRId] INTEGER PRIMARY KEY,
  [Port] varchar(50) NOT NULL DEFAULT '',
  [Nazwa] varchar(15) NOT NULL DEFAULT '',
  [Udzial] varchar(15) NOT NULL DEFAULT '',
  [Plik] varchar(15) NOT NULL DEFAULT '',
  [ID] varchar(15) NOT NULL DEFAULT '',
  [DSTART] varchar(50) NOT NULL DEFAULT '',
  [DSTOP] varchar(50) NOT NULL DEFAULT '',
  [R1] varchar(15) NOT NULL DEFAULT '',
  [R2] varchar(15) NOT NULL DEFAULT '',
  [R3] varchar(15) NOT NULL DEFAULT '',
  [R4] varchar(15) NOT NULL DEFAULT '',
  [R5] varchar(15) NOT NULL DEFAULT '',
  [R6] varchar(15) NOT NULL DEFAULT '',
  [R7] varchar(15) NOT NULL DEFAULT '',
  [R8] varchar(15) NOT NULL DEFAULT '',
  [R9] varchar(15) NOT NULL DEFAULT '',
  [R10] varchar(15) NOT NULL DEFAULT ''
);

CREATE TABLE OPL_PROD (
  [NRId] INTEGER PRIMARY KEY,
  [CompanyId] varchar(50) NOT NULL DEFAULT '',
  [Name] varchar(50) NOT NULL DEFAULT ''
);

CREATE TABLE OPL_FUNDS (
  [NRId] INTEGER PRIMARY KEY,
  [ProdId] varchar(50) NOT NULL DEFAULT '',
  [Year] NUMERIC,
  [Charge] varchar(50) NOT NULL DEFAULT '',
  [FundID] varchar(50) NOT NULL DEFAULT '',
  [Name] varchar(50) NOT NULL DEFAULT ''
);

CREATE TABLE OPL_ADMIN (
  [NRId] INTEGER PRIMARY KEY,
  [ProdId] varchar(50) NOT NULL DEFAULT '',
  [Year] NUMERIC,
  [Charge] varchar(50) NOT NULL DEFAULT ''
);

CREATE TABLE OPL_SELL (
  [NRId] INTEGER PRIMARY KEY,
  [ProdId] varchar(50) NOT NULL DEFAULT '',
  [Year] NUMERIC,
  [Charge] varchar(50) NOT NULL DEFAULT ''
);

CREATE TABLE OPL_COMPANY (
  [NRId] INTEGER PRIMARY KEY,
  [Name] varchar(50) NOT NULL DEFAULT ''
);

CREATE TABLE ALERTS (
  [NRId] INTEGER PRIMARY KEY,
  [Name] varchar(50) NOT NULL DEFAULT '',
  [Type] NUMERIC,
  [SK1] NUMERIC,
  [SK2] NUMERIC,
  [P1] NUMERIC,
  [P2] NUMERIC,
  [LS] NUMERIC,
  [LT] NUMERIC
);

CREATE UNIQUE INDEX OPL_FUND_IDX ON OPL_FUNDS (FundID, Year, ProdId);
CREATE UNIQUE INDEX OPL_ADMIN_IDX ON OPL_ADMIN (Year, ProdId);
CREATE UNIQUE INDEX OPL_SELL_IDX ON OPL_SELL (Year, ProdId);
CREATE UNIQUE INDEX OPL_COMP_IDX ON OPL_COMPANY (Name);
CREATE UNIQUE INDEX ALERT_IDX ON ALERTS (NRId);

-- Favourite instruments (numbers of the service's catalogue).
INSERT INTO ULUBIONE (ID) VALUES ('1043');
INSERT INTO ULUBIONE (ID) VALUES ('1187');
INSERT INTO ULUBIONE (ID) VALUES ('2210');
INSERT INTO ULUBIONE (ID) VALUES ('2254');
INSERT INTO ULUBIONE (ID) VALUES ('3012');
INSERT INTO ULUBIONE (ID) VALUES ('3390');
INSERT INTO ULUBIONE (ID) VALUES ('5101');
INSERT INTO ULUBIONE (ID) VALUES ('5120');

-- Two portfolios: a sample portfolio and a sample standing-order portfolio.
INSERT INTO API_PORTFEL_LST (NRId, Nazwa, User, DataPrzel, Send, Send_Rodz, ID, ProdID)
  VALUES (1, 'Sample portfolio', '1', '45292', '0', '0', '1', 0);
INSERT INTO API_PORTFEL_LST (NRId, Nazwa, User, DataPrzel, Send, Send_Rodz, ID, ProdID)
  VALUES (2, 'Sample standing-order portfolio', '1', '45292', '0', '0', '2', 1);

-- Positions: portfolio, fund, instrument number, units, amount, day number,
-- tax, commission, operation (K buy, S sell), currency, unit value, precision.
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('1', 'Euro Equity Fund A', '1043', '125.4310', '2500.00', '44937', '0', '12.50', 'K', 'EUR', '19.9313', '4', '1');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('1', 'Global Bond Fund', '1187', '310.0000', '3100.00', '44986', '0', '0', 'K', 'EUR', '10.0000', '4', '2');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('1', 'Money Market Fund', '2210', '48.7200', '1000.00', '45017', '0', '0', 'K', 'EUR', '20.5255', '4', '3');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('1', 'Euro Equity Fund A', '1043', '40.0000', '880.00', '45170', '14.20', '4.40', 'S', 'EUR', '22.0000', '4', '4');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('1', 'Emerging Markets Fund', '2254', '75.5000', '1200.00', '45231', '0', '6.00', 'K', 'USD', '15.8940', '4', '5');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('2', 'Balanced Fund', '3012', '8.3312', '100.00', '45292', '0', '0', 'K', 'EUR', '12.0031', '4', '6');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('2', 'Balanced Fund', '3012', '8.1967', '100.00', '45323', '0', '0', 'K', 'EUR', '12.2000', '4', '7');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('2', 'Small Companies Fund', '3390', '4.0486', '50.00', '45292', '0', '0', 'K', 'EUR', '12.3500', '4', '8');
INSERT INTO API_PORTFEL (Portfel, Walor, WalorID, Szt, Kwota, Data, Podatek, Prowizja, Operacja, WALUTA, WartJ, DOKL, ID)
  VALUES ('2', 'Small Companies Fund', '3390', '3.9277', '50.00', '45323', '0', '0', 'K', 'EUR', '12.7300', '4', '9');

-- Chart panels. The start panel carries the welcome text (in R1) that the
-- program shows on its first run.
INSERT INTO API_PANEL (NRId, NAZWA, USER, CB_OUT, CB_PRZEBIEG, CB_ZA_OKRES, DataStart, DataStop, PanelDat, ID, R1)
  VALUES (1, 'Start', '1', 'line', '1', '0', '44927', '45292', '1', '1',
  'Welcome to Vantiqo! The sample portfolios, charts and alerts shown here are examples: change them or delete them and add your own funds from the fund groups you downloaded.');
INSERT INTO API_PANEL (NRId, NAZWA, USER, CB_OUT, CB_PRZEBIEG, CB_ZA_OKRES, DataStart, DataStop, PanelDat, ID)
  VALUES (2, 'Equity funds', '1', 'line', '1', '0', '44927', '45292', '1', '2');
INSERT INTO API_PANEL (NRId, NAZWA, USER, CB_OUT, CB_PRZEBIEG, CB_ZA_OKRES, DataStart, DataStop, PanelDat, ID)
  VALUES (3, 'Bond funds', '1', 'line', '1', '0', '44927', '45292', '1', '3');
INSERT INTO API_PANEL (NRId, NAZWA, USER, CB_OUT, CB_PRZEBIEG, CB_ZA_OKRES, DataStart, DataStop, PanelDat, ID)
  VALUES (4, 'Yearly returns', '1', 'bar', '0', '1', '43831', '45292', '0', '4');
INSERT INTO API_PANEL (NRId, NAZWA, USER, CB_OUT, CB_PRZEBIEG, CB_ZA_OKRES, DataStart, DataStop, PanelDat, ID)
  VALUES (5, 'Monthly returns', '1', 'bar', '0', '1', '44927', '45292', '0', '5');
INSERT INTO API_PANEL (NRId, NAZWA, USER, CB_OUT, CB_PRZEBIEG, CB_ZA_OKRES, DataStart, DataStop, PanelDat, ID)
  VALUES (6, 'Alerts', '1', 'line', '1', '0', '45017', '45292', '1', '6');
INSERT INTO API_PANEL (NRId, NAZWA, USER, CB_OUT, CB_PRZEBIEG, CB_ZA_OKRES, DataStart, DataStop, PanelDat, ID)
  VALUES (7, 'Standing order', '1', 'bar', '0', '1', '45292', '45658', '0', '7');

-- Series of the panels: name, instrument file, panel, line width, colour,
-- bar flag, kind (L line, S bar, I index), unit, description.
INSERT INTO API_PRZEBIEGI (NAZWA, PLIK, PANEL, GRUBOSC, KOLOR, SLUPEK, RODZ, JEDN, OPIS, ID) VALUES
  ('Euro Equity Fund A', '1043', '1', '2', 'clNavy', '0', 'L', 'EUR', 'Unit value', '1'),
  ('Global Bond Fund', '1187', '1', '2', 'clGreen', '0', 'L', 'EUR', 'Unit value', '2'),
  ('Money Market Fund', '2210', '1', '1', 'clGray', '0', 'L', 'EUR', 'Unit value', '3'),
  ('Euro Equity Fund A', '1043', '2', '2', 'clNavy', '0', 'L', '%', 'Change since start', '4'),
  ('Emerging Markets Fund', '2254', '2', '2', 'clMaroon', '0', 'L', '%', 'Change since start', '5'),
  ('Balanced Fund', '3012', '2', '2', 'clTeal', '0', 'L', '%', 'Change since start', '6'),
  ('Small Companies Fund', '3390', '2', '2', 'clPurple', '0', 'L', '%', 'Change since start', '7'),
  ('Global Bond Fund', '1187', '3', '2', 'clGreen', '0', 'L', '%', 'Change since start', '8'),
  ('Money Market Fund', '2210', '3', '2', 'clGray', '0', 'L', '%', 'Change since start', '9'),
  ('Euro Bond Index', '5101', '3', '1', 'clBlack', '0', 'I', '%', 'Benchmark', '10'),
  ('Euro Equity Fund A', '1043', '4', '1', 'clNavy', '1', 'S', '%', 'Return per year', '11'),
  ('Global Bond Fund', '1187', '4', '1', 'clGreen', '1', 'S', '%', 'Return per year', '12'),
  ('Balanced Fund', '3012', '4', '1', 'clTeal', '1', 'S', '%', 'Return per year', '13'),
  ('Euro Stock Index', '5120', '4', '1', 'clBlack', '1', 'I', '%', 'Benchmark per year', '14'),
  ('Euro Equity Fund A', '1043', '5', '1', 'clNavy', '1', 'S', '%', 'Return per month', '15'),
  ('Emerging Markets Fund', '2254', '5', '1', 'clMaroon', '1', 'S', '%', 'Return per month', '16'),
  ('Small Companies Fund', '3390', '5', '1', 'clPurple', '1', 'S', '%', 'Return per month', '17'),
  ('Euro Stock Index', '5120', '5', '1', 'clBlack', '1', 'I', '%', 'Benchmark per month', '18'),
  ('Euro Equity Fund A', '1043', '6', '2', 'clNavy', '0', 'L', 'EUR', 'Unit value', '19'),
  ('Alert upper level', '1043', '6', '1', 'clRed', '0', 'L', 'EUR', 'Sell above', '20'),
  ('Alert lower level', '1043', '6', '1', 'clLime', '0', 'L', 'EUR', 'Buy below', '21'),
  ('Balanced Fund', '3012', '7', '1', 'clTeal', '1', 'S', 'EUR', 'Monthly payment', '22'),
  ('Small Companies Fund', '3390', '7', '1', 'clPurple', '1', 'S', 'EUR', 'Monthly payment', '23'),
  ('Standing order value', '', '7', '2', 'clNavy', '0', 'L', 'EUR', 'Value of the order', '24'),
  ('Standing order cost', '', '7', '2', 'clGray', '0', 'L', 'EUR', 'Paid in', '25');

-- Notes on the charts: panel, corners, colour, font size, name, colour, style, text.
INSERT INTO API_KOMENT (Nr, x1, y1, x2, y2, Kol, FS, FN, FC, FSt, Text) VALUES
  ('1', '44940', '19.9', '45010', '21.0', 'clInfoBk', '8', 'Tahoma', 'clBlack', '0', 'First purchase'),
  ('1', '45170', '22.0', '45240', '23.1', 'clInfoBk', '8', 'Tahoma', 'clBlack', '0', 'Partial sale'),
  ('2', '44960', '5.0', '45040', '7.5', 'clInfoBk', '8', 'Tahoma', 'clBlack', '0', 'Rally'),
  ('2', '45100', '-3.0', '45180', '-1.0', 'clInfoBk', '8', 'Tahoma', 'clRed', '0', 'Correction'),
  ('3', '45000', '1.2', '45080', '2.0', 'clInfoBk', '8', 'Tahoma', 'clBlack', '0', 'Rate cut'),
  ('4', '2021', '12.0', '2022', '15.0', 'clInfoBk', '8', 'Tahoma', 'clBlack', '1', 'Best year'),
  ('4', '2022', '-14.0', '2023', '-11.0', 'clInfoBk', '8', 'Tahoma', 'clRed', '1', 'Worst year'),
  ('5', '45170', '3.0', '45200', '4.0', 'clInfoBk', '8', 'Tahoma', 'clBlack', '0', 'Dividend'),
  ('6', '45050', '22.5', '45120', '23.5', 'clInfoBk', '8', 'Tahoma', 'clRed', '0', 'Sell alert'),
  ('7', '45292', '100', '45350', '120', 'clInfoBk', '8', 'Tahoma', 'clBlack', '0', 'Order start');

INSERT INTO API_GRP (NRId, Nazwa, Hide, UST1, ID) VALUES (1, 'New group', '0', '0', '1');

-- One standing order into portfolio 2 with two parts.
INSERT INTO API_ZLEC_STALE (NRId, Nazwa, NrPort, Start, Stop, Freq, PopUp, Jed, Wart)
  VALUES (1, 'Monthly savings', '2', '45292', '0', 'M', '1', 'EUR', '150');
INSERT INTO API_ZLEC_STALE_DETAL (Nazwa, Parent, ID, Udzial, Prow) VALUES ('Balanced Fund', '1', '3012', '2', '0');
INSERT INTO API_ZLEC_STALE_DETAL (Nazwa, Parent, ID, Udzial, Prow) VALUES ('Small Companies Fund', '1', '3390', '1', '0');

-- A fee example: one company, one product, three funds and an admin charge.
INSERT INTO OPL_COMPANY (NRId, Name) VALUES (1, 'Sample Fund Company');
INSERT INTO OPL_PROD (NRId, CompanyId, Name) VALUES (1, '1', 'Sample savings plan');
INSERT INTO OPL_FUNDS (ProdId, Year, Charge, FundID, Name) VALUES ('1', 2024, '1.50', '1043', 'Euro Equity Fund A');
INSERT INTO OPL_FUNDS (ProdId, Year, Charge, FundID, Name) VALUES ('1', 2024, '0.80', '1187', 'Global Bond Fund');
INSERT INTO OPL_FUNDS (ProdId, Year, Charge, FundID, Name) VALUES ('1', 2024, '0.30', '2210', 'Money Market Fund');
INSERT INTO OPL_ADMIN (ProdId, Year, Charge) VALUES ('1', 2024, '0.50');

INSERT INTO ALERTS (NRId, Name, Type, SK1, SK2, P1, P2, LS, LT)
  VALUES (1, 'Euro Equity Fund A above 23', 1, 1043, 0, 23.0, 0, 1, 0);

COMMIT;
